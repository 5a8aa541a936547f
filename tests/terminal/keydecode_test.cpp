#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/keydecode.h"

namespace {

struct KeyCase {
    const char* Terminal;
    std::string Bytes;
    int Char;
    int Scan;
    bool Shift;
};

std::string Name(const KeyCase& c) {
    std::string n = c.Terminal;
    for (unsigned char b : c.Bytes) {
        if (std::isalnum(b)) n += static_cast<char>(b);
        else n += "_" + std::to_string(b);
    }
    return n;
}

class DecodeTableTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeTableTest, WholeSequenceBecomesOnePcKey) {
    const KeyCase& c = GetParam();
    const auto* b = reinterpret_cast<const uint8_t*>(c.Bytes.data());
    DecodeResult r = DecodeKey(b, c.Bytes.size(), false, DecodeOptions{});
    ASSERT_EQ(r.Status, DecodeStatus::Key);
    EXPECT_EQ(r.Length, c.Bytes.size());
    EXPECT_EQ(r.Key.Char, c.Char);
    EXPECT_EQ(r.Key.Scan, c.Scan);
    EXPECT_EQ(r.Key.Shift, c.Shift);
}

const std::string E = "\x1b";

INSTANTIATE_TEST_SUITE_P(Terminals, DecodeTableTest, ::testing::Values(
    // xterm and its kin (tmux, screen pass these through)
    KeyCase{"xterm", E + "[A", 0, 72, false}, KeyCase{"xterm", E + "OA", 0, 72, false},
    KeyCase{"xterm", E + "[B", 0, 80, false}, KeyCase{"xterm", E + "OC", 0, 77, false},
    KeyCase{"xterm", E + "[D", 0, 75, false},
    KeyCase{"xterm", E + "[1;2A", 0, 72, true}, KeyCase{"xterm", E + "[1;2B", 0, 80, true},
    KeyCase{"xterm", E + "[1;2C", 0, 77, true}, KeyCase{"xterm", E + "[1;2D", 0, 75, true},
    KeyCase{"xterm", E + "[1;5C", 0, 116, false}, KeyCase{"xterm", E + "[1;5D", 0, 115, false},
    KeyCase{"xterm", E + "[1;6D", 0, 115, true},
    KeyCase{"xterm", E + "[H", 0, 71, false}, KeyCase{"xterm", E + "[F", 0, 79, false},
    KeyCase{"xterm", E + "OH", 0, 71, false}, KeyCase{"xterm", E + "OF", 0, 79, false},
    KeyCase{"xterm", E + "[2~", 0, 82, false}, KeyCase{"xterm", E + "[3~", 0, 83, false},
    KeyCase{"xterm", E + "[5~", 0, 73, false}, KeyCase{"xterm", E + "[6~", 0, 81, false},
    KeyCase{"xterm", E + "OP", 0, 59, false}, KeyCase{"xterm", E + "OS", 0, 62, false},
    KeyCase{"xterm", E + "[15~", 0, 63, false}, KeyCase{"xterm", E + "[20~", 0, 67, false},
    KeyCase{"xterm", E + "[21~", 0, 68, false}, KeyCase{"xterm", E + "[23~", 0, 133, false},
    KeyCase{"xterm", E + "[24~", 0, 134, false}, KeyCase{"xterm", E + "[1;2P", 0, 84, true},
    KeyCase{"xterm", E + "x", 0, 45, false}, KeyCase{"xterm", E + "q", 0, 16, false},
    KeyCase{"xterm", E + "m", 0, 50, false},
    KeyCase{"xterm", "\r", 13, 0, false}, KeyCase{"xterm", "\x7f", 8, 0, false},
    KeyCase{"xterm", "\x08", 127, 0, false}, KeyCase{"xterm", "a", 'a', 0, false},
    KeyCase{"xterm", "\xc3\xa9", 130, 0, false},  // é typed in a UTF-8 terminal
    // linux console
    KeyCase{"linux", E + "[1~", 0, 71, false}, KeyCase{"linux", E + "[4~", 0, 79, false},
    KeyCase{"linux", E + "[[A", 0, 59, false}, KeyCase{"linux", E + "[[E", 0, 63, false},
    // rxvt
    KeyCase{"rxvt", E + "[7~", 0, 71, false}, KeyCase{"rxvt", E + "[8~", 0, 79, false},
    KeyCase{"rxvt", E + "[a", 0, 72, true}, KeyCase{"rxvt", E + "[b", 0, 80, true},
    KeyCase{"rxvt", E + "[c", 0, 77, true}, KeyCase{"rxvt", E + "[d", 0, 75, true},
    KeyCase{"rxvt", E + "Oc", 0, 116, false}, KeyCase{"rxvt", E + "Od", 0, 115, false},
    KeyCase{"rxvt", E + "[2$", 0, 82, true},
    // screen and tmux under TERM=screen: the same xterm bytes, whatever terminfo says
    KeyCase{"screen", E + "[1;2C", 0, 77, true}, KeyCase{"screen", E + "[1~", 0, 71, false},
    // Ctrl+Space and Ctrl+@ send NUL: the PC's extended key 0, 3
    KeyCase{"any", std::string(1, '\0'), 0, 3, false},
    // Shift+Tab, and Alt with the keys that are not letters or digits
    KeyCase{"xterm", E + "[Z", 0, 15, true},
    KeyCase{"xterm", E + "\r", 0, 28, false}, KeyCase{"xterm", E + "\x7f", 0, 14, false},
    KeyCase{"xterm", E + "\t", 0, 165, false}, KeyCase{"xterm", E + "-", 0, 130, false},
    KeyCase{"xterm", E + "=", 0, 131, false}, KeyCase{"xterm", E + "]", 0, 27, false},
    KeyCase{"xterm", E + ";", 0, 39, false}, KeyCase{"xterm", E + "'", 0, 40, false},
    KeyCase{"xterm", E + "`", 0, 41, false}, KeyCase{"xterm", E + "\\", 0, 43, false},
    KeyCase{"xterm", E + ",", 0, 51, false}, KeyCase{"xterm", E + ".", 0, 52, false},
    KeyCase{"xterm", E + "/", 0, 53, false},
    // the application keypad
    KeyCase{"keypad", E + "Op", '0', 0, false}, KeyCase{"keypad", E + "Ot", '4', 0, false},
    KeyCase{"keypad", E + "Oy", '9', 0, false}, KeyCase{"keypad", E + "Oj", '*', 0, false},
    KeyCase{"keypad", E + "Ok", '+', 0, false}, KeyCase{"keypad", E + "Ol", ',', 0, false},
    KeyCase{"keypad", E + "Om", '-', 0, false}, KeyCase{"keypad", E + "On", '.', 0, false},
    KeyCase{"keypad", E + "Oo", '/', 0, false}, KeyCase{"keypad", E + "OM", 13, 0, false},
    // extended key reports: ESC [ code ; mods u and ESC [ 27 ; mods ; code ~
    KeyCase{"csiu", E + "[97u", 'a', 0, false}, KeyCase{"csiu", E + "[97;2u", 'A', 0, true},
    KeyCase{"csiu", E + "[13;2u", 13, 0, true}, KeyCase{"csiu", E + "[13;3u", 0, 28, false},
    KeyCase{"csiu", E + "[97;5u", 1, 0, false}, KeyCase{"csiu", E + "[122;6u", 26, 0, true},
    KeyCase{"csiu", E + "[97;3u", 0, 30, false}, KeyCase{"csiu", E + "[97;4u", 0, 30, true}, KeyCase{"csiu", E + "[49;3u", 0, 120, false},
    KeyCase{"csiu", E + "[9;2u", 0, 15, true}, KeyCase{"csiu", E + "[127;3u", 0, 14, false},
    KeyCase{"csiu", E + "[127;5u", 127, 0, false}, KeyCase{"csiu", E + "[61;3u", 0, 131, false},
    KeyCase{"csiu", E + "[27u", 27, 0, false}, KeyCase{"csiu", E + "[97:65;2u", 'A', 0, true},
    KeyCase{"csiu", E + "[64;5u", 0, 3, false},
    KeyCase{"xterm", E + "[27;2;13~", 13, 0, true}, KeyCase{"xterm", E + "[27;5;97~", 1, 0, false},
    KeyCase{"xterm", E + "[27;3;45~", 0, 130, false}, KeyCase{"xterm", E + "[27;2;9~", 0, 15, true}),
    [](const auto& info) { return Name(info.param) + std::to_string(info.index); });

DecodeResult Decode(const std::string& bytes, bool settled) {
    return DecodeKey(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), settled, DecodeOptions{});
}

TEST(DecodeKey, SplitSequencesWaitForTheirRest) {
    for (const std::string& part : {E, E + "[", E + "[1;", E + "[1;2", E + "O", std::string("\xc3")}) {
        EXPECT_EQ(Decode(part, false).Status, DecodeStatus::Incomplete) << part.size();
    }
}

TEST(DecodeKey, ALoneEscIsEscOnceNothingMoreComes) {
    DecodeResult r = Decode(E, true);
    ASSERT_EQ(r.Status, DecodeStatus::Key);
    EXPECT_EQ(r.Key.Char, 27);
    EXPECT_EQ(r.Length, 1u);
}

TEST(DecodeKey, UnknownAndBrokenSequencesAreSwallowedWhole) {
    struct Case {
        std::string Bytes;
        size_t Swallowed;
    };
    const Case cases[] = {
        {E + "[99~", 5},        // no such key
        {E + "[?1;2c", 7},      // a terminal's answer, not a key
        {E + "[I", 3},          // focus in
        {E + "[1;2", 5},        // cut off
        {E + "[[Z", 3},         // the Z is a key of its own
        {E + "O5555555555A", 13},  // a modifier too large to mean one
        {E + "[1;99999C", 10},
        {E + "[57399u", 8},     // a key the PC keyboard does not have
        {E + "O", 2},           // settles as Alt+O, which is a key: checked below
        {"\xff", 1},
    };
    for (const Case& c : cases) {
        DecodeResult r = Decode(c.Bytes, true);
        if (c.Bytes == E + "O") {
            EXPECT_EQ(r.Key.Scan, 24);
            continue;
        }
        EXPECT_EQ(r.Status, DecodeStatus::Swallowed) << c.Bytes.substr(1);
        EXPECT_EQ(r.Length, c.Swallowed) << c.Bytes.substr(1);
    }
}

TEST(DecodeKey, ASettledBeginningIsTheKeyItSpells) {
    struct Case {
        std::string Bytes;
        int Char, Scan;
    };
    const Case cases[] = {{E, 27, 0}, {E + "[", 0, 26}, {E + "O", 0, 24}};  // Esc, Alt+[, Alt+O
    for (const Case& c : cases) {
        DecodeResult r = Decode(c.Bytes, true);
        ASSERT_EQ(r.Status, DecodeStatus::Key) << c.Bytes.size();
        EXPECT_EQ(r.Key.Char, c.Char) << c.Bytes.size();
        EXPECT_EQ(r.Key.Scan, c.Scan) << c.Bytes.size();
    }
}

TEST(DecodeKey, ASequenceFollowedByTextLeavesTheTextForLater) {
    DecodeResult r = Decode(E + "[Aabc", false);
    EXPECT_EQ(r.Status, DecodeStatus::Key);
    EXPECT_EQ(r.Length, 3u);
}

TEST(DecodeKey, CtrlHClearsOnlyWhereBackspaceIsDeclaredAsDelete) {
    struct Case {
        uint8_t Erase;       // the terminal driver's erase character
        const char* Kbs;     // terminfo's Backspace
        int CtrlH, Delete;   // what 0x08 and 0x7F then are
    };
    const Case cases[] = {
        {127, "\x7f", 127, 8},  // xterm, VTE, kitty, tmux: Ctrl+Backspace sends ^H
        {127, "\x08", 8, 8},    // TERM=vt220 (inside tmux the erase character stays ^?)
        {8, "\x7f", 8, 8},      // stty erase ^H, or PuTTY set to Control-H
        {8, "\x08", 8, 8},
        {127, nullptr, 8, 8},   // terminfo says nothing
        {0, "\x7f", 8, 8},     // no erase character
    };
    for (const Case& c : cases) {
        DecodeOptions options{CtrlHIsCtrlBackspace(c.Erase, c.Kbs), true};
        const uint8_t bs = 8, del = 127;
        EXPECT_EQ(DecodeKey(&bs, 1, false, options).Key.Char, c.CtrlH) << int(c.Erase) << (c.Kbs ? "" : " no kbs");
        EXPECT_EQ(DecodeKey(&del, 1, false, options).Key.Char, c.Delete) << int(c.Erase) << (c.Kbs ? "" : " no kbs");
    }
}

// Plays chunks of bytes through one decoder as the terminal layer does; a
// chunk marked as coming after a pause first lets what waits settle.
struct Chunk {
    std::string Bytes;
    bool AfterPause;
};

std::vector<PcKey> Play(std::initializer_list<Chunk> chunks, DecodeOptions options = {}) {
    KeyDecoder decoder{};
    decoder.Options = options;
    std::string pending;
    std::vector<PcKey> keys;
    auto drain = [&](bool settled) {
        while (!pending.empty()) {
            DecodeResult r = DecodeNext(decoder, reinterpret_cast<const uint8_t*>(pending.data()),
                                        pending.size(), settled);
            if (r.Status == DecodeStatus::Incomplete) return;
            pending.erase(0, r.Length);
            if (r.Status == DecodeStatus::Key) keys.push_back(r.Key);
        }
    };
    for (const Chunk& c : chunks) {
        if (c.AfterPause) drain(true);
        pending += c.Bytes;
        drain(false);
    }
    drain(true);
    return keys;
}

std::string Show(const std::vector<PcKey>& keys) {
    std::string s;
    for (const PcKey& k : keys) {
        s += k.Char ? std::to_string(k.Char) : "0/" + std::to_string(k.Scan);
        s += k.Shift ? "S " : " ";
    }
    return s;
}

TEST(DecodeNext, ATailAfterALoneEscIsTheKeyItCompletes) {
    // the link delivered Esc on its own, and the rest of Shift+Right later
    EXPECT_EQ(Show(Play({{E, false}, {"[1;2C", true}})), "27 0/77S ");
    EXPECT_EQ(Show(Play({{E, false}, {"OA", true}})), "27 0/72 ");
    EXPECT_EQ(Show(Play({{E, false}, {"[", true}, {"1;2", false}, {"C", false}})), "27 0/77S ");
    // an Esc followed later by an ordinary key is just those two keys
    EXPECT_EQ(Show(Play({{E, false}, {"2", true}})), "27 50 ");
}

TEST(DecodeNext, ASplitWithoutAPauseGivesTheKeysOfTheWhole) {
    EXPECT_EQ(Show(Play({{E + "[1;", false}, {"2C", false}})), "0/77S ");
    EXPECT_EQ(Show(Play({{E, false}, {"x", false}})), "0/45 ");
}

TEST(DecodeNext, ALongSequenceIsSwallowedWholeHoweverItIsSplit) {
    const std::string reply = E + "[" + std::string(20, '1') + ";" + std::string(15, '2') + "R";  // 39 bytes
    for (size_t cut = 1; cut < reply.size(); ++cut) {
        EXPECT_EQ(Show(Play({{reply.substr(0, cut), false}, {reply.substr(cut), false}, {"a", false}})), "97 ")
            << "cut at " << cut;
    }
    EXPECT_EQ(Show(Play({{reply.substr(0, 33), false}, {reply.substr(33) + "a", true}})), "97 ");
}

TEST(DecodeNext, CtrlCInAnExtendedReportIsCtrlBreak) {
    for (const std::string& bytes : {E + "[99;5u", E + "[27;5;99~", E + "[99;6u"}) {
        std::vector<PcKey> keys = Play({{bytes, false}});
        ASSERT_EQ(keys.size(), 1u) << bytes.substr(1);
        EXPECT_TRUE(keys[0].Break) << bytes.substr(1);
    }
    EXPECT_FALSE(Play({{"\x03", false}})[0].Break);  // the byte itself is an ordinary Ctrl-C
}

}  // namespace
