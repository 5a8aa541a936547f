#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pc/scan_codes.h"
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
    KeyCase{"rxvt", E + "[2$", 0, 82, true}, KeyCase{"rxvt", E + "[3^", 0, Scan::CtrlDel, false},
    KeyCase{"rxvt", E + "[5@", 0, Scan::CtrlPgUp, true},
    // st outside keypad-transmit mode
    KeyCase{"st", E + "[4h", 0, Scan::Ins, false},
    // screen and tmux under TERM=screen: the same xterm bytes, whatever terminfo says
    KeyCase{"screen", E + "[1;2C", 0, 77, true}, KeyCase{"screen", E + "[1~", 0, 71, false},
    // Ctrl+Space and Ctrl+@ send NUL: the PC's extended key 0, 3
    KeyCase{"any", std::string(1, '\0'), 0, 3, false},
    // Shift+Tab, and Alt with the keys that are not letters or digits
    KeyCase{"xterm", E + "[Z", 0, 15, true},
    KeyCase{"xterm", E + "\r", 0, 28, false}, KeyCase{"xterm", E + "\x7f", 0, 14, false},
    KeyCase{"xterm", E + "\t", 0, 165, false}, KeyCase{"xterm", E + "-", 0, 130, false},
    KeyCase{"xterm", E + "=", 0, 131, false},
    KeyCase{"xterm", E + ";", 0, 39, false}, KeyCase{"xterm", E + "'", 0, 40, false},
    KeyCase{"xterm", E + "`", 0, 41, false}, KeyCase{"xterm", E + "\\", 0, 43, false},
    KeyCase{"xterm", E + ",", 0, 51, false}, KeyCase{"xterm", E + ".", 0, 52, false},
    KeyCase{"xterm", E + "/", 0, 53, false},
    // the application keypad, which only st, mlterm and zutty are put in:
    // what they send with Num Lock off (with it on they send digits)
    KeyCase{"keypad", E + "Op", 0, Scan::Ins, false}, KeyCase{"keypad", E + "Oq", 0, Scan::End, false},
    KeyCase{"keypad", E + "Or", 0, Scan::Down, false}, KeyCase{"keypad", E + "Os", 0, Scan::PgDn, false},
    KeyCase{"keypad", E + "Ot", 0, Scan::Left, false}, KeyCase{"keypad", E + "Ov", 0, Scan::Right, false},
    KeyCase{"keypad", E + "Ow", 0, Scan::Home, false}, KeyCase{"keypad", E + "Ox", 0, Scan::Up, false},
    KeyCase{"keypad", E + "Oy", 0, Scan::PgUp, false}, KeyCase{"keypad", E + "On", 0, Scan::Del, false},
    KeyCase{"keypad", E + "Oj", '*', 0, false},
    KeyCase{"keypad", E + "Ok", '+', 0, false}, KeyCase{"keypad", E + "Ol", ',', 0, false},
    KeyCase{"keypad", E + "Om", '-', 0, false},
    KeyCase{"keypad", E + "Oo", '/', 0, false}, KeyCase{"keypad", E + "OM", 13, 0, false},
    // alacritty's keypad Enter sends LF: Ctrl+Enter on the PC, and it stays so
    KeyCase{"alacritty", "\n", 10, 0, false},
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
    KeyCase{"xterm", E + "[27;3;45~", 0, 130, false}, KeyCase{"xterm", E + "[27;2;9~", 0, 15, true},
    // Alt with the cursor and editing keys: rxvt sends ESC and the key's sequence, xterm the modifier 3
    KeyCase{"rxvt", E + E + "[A", 0, Scan::AltUp, false}, KeyCase{"rxvt", E + E + "[B", 0, Scan::AltDown, false},
    KeyCase{"rxvt", E + E + "[C", 0, Scan::AltRight, false}, KeyCase{"rxvt", E + E + "[D", 0, Scan::AltLeft, false},
    KeyCase{"rxvt", E + E + "[7~", 0, Scan::AltHome, false}, KeyCase{"rxvt", E + E + "[8~", 0, Scan::AltEnd, false},
    KeyCase{"rxvt", E + E + "[5~", 0, Scan::AltPgUp, false}, KeyCase{"rxvt", E + E + "[6~", 0, Scan::AltPgDn, false},
    KeyCase{"rxvt", E + E + "[2~", 0, Scan::AltIns, false}, KeyCase{"rxvt", E + E + "[3~", 0, Scan::AltDel, false},
    KeyCase{"rxvt", E + E + "[a", 0, Scan::AltUp, true}, KeyCase{"rxvt", E + E + "[23$", 0, Scan::AltF11, true},
    KeyCase{"xterm", E + E + "OA", 0, Scan::AltUp, false}, KeyCase{"xterm", E + E + "[15~", 0, Scan::AltF1 + 4, false},
    KeyCase{"keypad", E + E + "OM", 0, Scan::AltEnter, false}, KeyCase{"keypad", E + E + "Or", 0, Scan::AltDown, false},
    KeyCase{"xterm", E + "[1;3A", 0, Scan::AltUp, false}, KeyCase{"xterm", E + "[1;3B", 0, Scan::AltDown, false},
    KeyCase{"xterm", E + "[1;3C", 0, Scan::AltRight, false}, KeyCase{"xterm", E + "[1;3D", 0, Scan::AltLeft, false},
    KeyCase{"xterm", E + "[1;3H", 0, Scan::AltHome, false}, KeyCase{"xterm", E + "[1;3F", 0, Scan::AltEnd, false},
    KeyCase{"xterm", E + "[5;3~", 0, Scan::AltPgUp, false}, KeyCase{"xterm", E + "[6;3~", 0, Scan::AltPgDn, false},
    KeyCase{"xterm", E + "[2;3~", 0, Scan::AltIns, false}, KeyCase{"xterm", E + "[3;3~", 0, Scan::AltDel, false},
    // SS3 with parameters: the last number is the modifier
    KeyCase{"xterm", E + "O1;2A", 0, Scan::Up, true}, KeyCase{"xterm", E + "O;5C", 0, Scan::CtrlRight, false},
    KeyCase{"keypad", E + "O2r", '2', 0, true}, KeyCase{"keypad", E + "O1;2x", '8', 0, true},
    KeyCase{"keypad", E + "O2M", 13, 0, true}, KeyCase{"keypad", E + "O5w", 0, Scan::CtrlHome, false},
    KeyCase{"keypad", E + "O2n", '.', 0, true},
    // Shift+F3-F10 of the kernel's keymap and rxvt; rxvt's Shift+F11, Shift+F12
    KeyCase{"linux", E + "[25~", 0, Scan::ShiftF1 + 2, true}, KeyCase{"linux", E + "[26~", 0, Scan::ShiftF1 + 3, true},
    KeyCase{"linux", E + "[28~", 0, Scan::ShiftF1 + 4, true}, KeyCase{"linux", E + "[29~", 0, Scan::ShiftF1 + 5, true},
    KeyCase{"linux", E + "[31~", 0, Scan::ShiftF1 + 6, true}, KeyCase{"linux", E + "[32~", 0, Scan::ShiftF1 + 7, true},
    KeyCase{"linux", E + "[33~", 0, Scan::ShiftF1 + 8, true}, KeyCase{"linux", E + "[34~", 0, Scan::ShiftF1 + 9, true},
    KeyCase{"rxvt", E + "[23$", 0, Scan::ShiftF11, true}, KeyCase{"rxvt", E + "[24$", 0, Scan::ShiftF12, true},
    // kitty's event types: a press, and a repeat, which the held key makes on the PC too
    KeyCase{"kitty", E + "[1;2:1A", 0, Scan::Up, true}, KeyCase{"kitty", E + "[1;2:2A", 0, Scan::Up, true},
    KeyCase{"kitty", E + "[97;1:2u", 'a', 0, false},
    // 8-bit controls in UTF-8 (xterm's eightBitControls)
    KeyCase{"c1", "\xc2\x9b" "1;2A", 0, Scan::Up, true}, KeyCase{"c1", "\xc2\x9b" "15~", 0, Scan::F5, false},
    KeyCase{"c1", "\xc2\x8f" "A", 0, Scan::Up, false}, KeyCase{"c1", "\xc2\x8f" "2r", '2', 0, true},
    KeyCase{"c1", E + "\xc2\x9b" "A", 0, Scan::AltUp, false}),
    [](const auto& info) { return Name(info.param) + std::to_string(info.index); });

DecodeResult Decode(const std::string& bytes, bool settled) {
    return DecodeKey(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), settled, DecodeOptions{});
}

TEST(DecodeKey, SplitSequencesWaitForTheirRest) {
    struct Case {
        std::string Part;
        Patience Wait;
    };
    // A lone Esc, a string's introducer and a cut character may be all there
    // is; the inside of a sequence is never typed, so its tail may be late.
    const Case cases[] = {
        {E, Patience::EscWait},           {E + "]", Patience::EscWait},   {E + "P", Patience::EscWait},
        {"\xc3", Patience::EscWait},      {E + "[", Patience::TailWait},  {E + "O", Patience::TailWait},
        {E + "[1;", Patience::TailWait},  {E + "[1;2", Patience::TailWait}, {E + "[M ", Patience::TailWait},
        {E + "[?2026;2$", Patience::TailWait},
        {E + E, Patience::EscWait},       {E + E + "[", Patience::TailWait},
        {"\xc2\x9b", Patience::TailWait}, {"\xc2\x9d", Patience::EscWait}, {"\xc2", Patience::EscWait},
    };
    for (const Case& c : cases) {
        DecodeResult r = Decode(c.Part, false);
        EXPECT_EQ(r.Status, DecodeStatus::Incomplete) << c.Part.substr(1);
        EXPECT_EQ(r.Wait, c.Wait) << c.Part.substr(1);
    }
}

// ESC [ and ESC O are where every key sequence begins, in each of their forms;
// what follows them may come as late as the tail of any sequence.
TEST(DecodeKey, EscBracketAndEscOWaitTheTailWaitInEveryForm) {
    struct Case {
        std::string Bytes;
        bool Utf8;
    };
    const Case cases[] = {
        {E + "[", true},     {E + "O", true},        // 7-bit
        {"\xc2\x9b", true}, {"\xc2\x8f", true},     // CSI and SS3 as UTF-8 8-bit controls
        {"\x9b", false},     {"\x8f", false},         // the same as raw bytes
        {E + E + "[", true}, {E + E + "O", true},    // Alt's Esc before them
        {E + "[", false},    {E + "O", false},
    };
    for (const Case& c : cases) {
        DecodeOptions options;
        options.Utf8 = c.Utf8;
        options.RawC1 = !c.Utf8;
        DecodeResult r = DecodeKey(reinterpret_cast<const uint8_t*>(c.Bytes.data()), c.Bytes.size(), false, options);
        EXPECT_EQ(r.Status, DecodeStatus::Incomplete) << c.Bytes.substr(1) << " utf8 " << c.Utf8;
        EXPECT_EQ(r.Wait, Patience::TailWait) << c.Bytes.substr(1) << " utf8 " << c.Utf8;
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
        {E + "Ou", 3},          // keypad 5 without Num Lock: nothing, as on the PC
        {E + "[E", 3},          // the same in the numeric keypad of xterm, st, konsole
        {E + "OE", 3},
        {E + "[G", 3},          // and of pterm
        {E + "O", 2},           // settles as Alt+O, which is a key: checked below
        {E + "[1;2:3A", 8},     // kitty's release of Shift+Up: the press was the key
        {E + "[97;1:3u", 9},
        {E + "[3;3:3~", 8},
        {"\xc2\x9b", 2},        // an 8-bit CSI with nothing after it: nobody types one
        {"\xc2\x9c", 2},        // an ST outside a string
        {"\xc2\x85", 2},        // another 8-bit control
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
    const Case cases[] = {
        {E, 27, 0},           {E + "[", 0, Scan::AltLeftBracket}, {E + "O", 0, Scan::AltLetters['o' - 'a']},
        {E + "]", 0, Scan::AltRightBracket}, {E + "P", 0, Scan::AltLetters['p' - 'a']},
        {E + "X", 0, Scan::AltX},
    };
    for (const Case& c : cases) {
        DecodeResult r = Decode(c.Bytes, true);
        ASSERT_EQ(r.Status, DecodeStatus::Key) << c.Bytes.substr(1);
        EXPECT_EQ(r.Key.Char, c.Char) << c.Bytes.substr(1);
        EXPECT_EQ(r.Key.Scan, c.Scan) << c.Bytes.substr(1);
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

// How long the line was quiet before a chunk: not at all, longer than the
// Esc wait but under a second, or longer than a second.
enum class Gap { None, Short, Long };

struct Chunk {
    std::string Bytes;
    Gap Before = Gap::None;
};

bool Covers(Gap gap, Patience wait) {
    Patience covered = gap == Gap::Long ? Patience::TailWait : gap == Gap::Short ? Patience::EscWait : Patience::None;
    return static_cast<int>(wait) <= static_cast<int>(covered);
}

// Plays chunks of bytes through one decoder as the key reader does: after a
// gap, whatever waits for no longer than that gap is taken as it stands.
std::vector<PcKey> Play(const std::vector<Chunk>& chunks, DecodeOptions options = {}) {
    KeyDecoder decoder{};
    decoder.Options = options;
    std::string pending;
    std::vector<PcKey> keys;
    auto drain = [&](Gap gap) {
        for (;;) {
            if (pending.empty()) {
                Patience wait = PendingWait(decoder);
                if (wait != Patience::None && Covers(gap, wait)) ForgetTail(decoder);
                return;
            }
            const auto* bytes = reinterpret_cast<const uint8_t*>(pending.data());
            DecodeResult r = DecodeNext(decoder, bytes, pending.size(), false);
            if (r.Status == DecodeStatus::Incomplete) {
                if (!Covers(gap, r.Wait)) return;
                r = DecodeNext(decoder, bytes, pending.size(), true);
            }
            pending.erase(0, r.Length);
            if (r.Status == DecodeStatus::Key) keys.push_back(r.Key);
        }
    };
    for (const Chunk& c : chunks) {
        drain(c.Before);
        pending += c.Bytes;
        drain(Gap::None);
    }
    drain(Gap::Long);
    return keys;
}

std::string Show(const std::vector<PcKey>& keys) {
    std::string s;
    for (const PcKey& k : keys) {
        s += k.Char ? std::to_string(k.Char) : "0/" + std::to_string(k.Scan);
        s += k.Shift ? "S" : "";
        s += k.Pasted ? "P " : " ";
    }
    return s;
}

// The keys of typed text, as Show prints them.
std::string Typed(const std::string& text) {
    std::string s;
    for (unsigned char c : text) s += std::to_string(c) + " ";
    return s;
}

TEST(DecodeNext, ATailAfterALoneEscIsTheKeyItCompletes) {
    // the link delivered Esc on its own, and the rest of Shift+Right later
    EXPECT_EQ(Show(Play({{E}, {"[1;2C", Gap::Short}})), "27 0/77S ");
    EXPECT_EQ(Show(Play({{E}, {"OA", Gap::Short}})), "27 0/72 ");
    EXPECT_EQ(Show(Play({{E}, {"[", Gap::Short}, {"1;2"}, {"C"}})), "27 0/77S ");
    // an Esc followed later by an ordinary key is just those two keys
    EXPECT_EQ(Show(Play({{E}, {"2", Gap::Short}})), "27 50 ");
}

TEST(DecodeNext, ASplitWithoutAPauseGivesTheKeysOfTheWhole) {
    EXPECT_EQ(Show(Play({{E + "[1;"}, {"2C"}})), "0/77S ");
    EXPECT_EQ(Show(Play({{E}, {"x"}})), "0/45 ");
}

TEST(DecodeNext, ALongSequenceIsSwallowedWholeHoweverItIsSplit) {
    const std::string reply = E + "[" + std::string(20, '1') + ";" + std::string(15, '2') + "R";  // 39 bytes
    for (size_t cut = 1; cut < reply.size(); ++cut) {
        EXPECT_EQ(Show(Play({{reply.substr(0, cut)}, {reply.substr(cut)}, {"a"}})), "97 ")
            << "cut at " << cut;
    }
    EXPECT_EQ(Show(Play({{reply.substr(0, 33)}, {reply.substr(33) + "a", Gap::Short}})), "97 ");
}

TEST(DecodeNext, CtrlCInAnExtendedReportIsCtrlBreak) {
    for (const std::string& bytes : {E + "[99;5u", E + "[27;5;99~", E + "[99;6u"}) {
        std::vector<PcKey> keys = Play({{bytes}});
        ASSERT_EQ(keys.size(), 1u) << bytes.substr(1);
        EXPECT_TRUE(keys[0].Break) << bytes.substr(1);
    }
    EXPECT_FALSE(Play({{"\x03"}})[0].Break);  // the byte itself is an ordinary Ctrl-C
}

// The shell's characters as the key reader sees them: B Break, Q Quit, Z
// Suspend, else as Show prints a key.
std::string ShowShell(const std::vector<PcKey>& keys) {
    std::string s;
    for (const PcKey& k : keys) {
        if (k.Break + k.Quit + k.Suspend > 1) s += "two at once ";
        if (k.Break) s += "B ";
        else if (k.Quit) s += "Q ";
        else if (k.Suspend) s += "Z ";
        else s += Show({k});
    }
    return s;
}

DecodeOptions ShellCharacters(uint8_t intr, uint8_t quit, uint8_t susp) {
    DecodeOptions o{};
    o.Intr = intr;
    o.Quit = quit;
    o.Susp = susp;
    return o;
}

TEST(DecodeNext, TheShellsCharactersActWhenTypedAndAreTextWhenPasted) {
    const DecodeOptions sane = ShellCharacters(0x03, 0x1C, 0x1A);
    const std::string start = E + "[200~", end = E + "[201~";
    struct Case {
        const char* Name;
        DecodeOptions Options;
        std::vector<Chunk> Chunks;
        std::string Keys;
    };
    const Case cases[] = {
        {"each typed", sane, {{"a\x03\x1c\x1a"}}, "97 B Q Z "},
        {"pasted", sane, {{start + "a\x03\x1c\x1a" + "b" + end + "c"}}, "97P 3P 28P 26P 98P 99 "},
        {"a paste split before one", sane, {{start + "a"}, {"\x03" + end}}, "97P 3P "},
        {"a paste ended by a second of quiet", sane, {{start + "a"}, {"\x03", Gap::Long}}, "97P B "},
        {"right after an Esc", sane, {{E + "\x03"}}, "27 B "},
        {"after an Esc held over a pause", sane, {{E}, {"\x1a", Gap::Short}}, "27 Z "},
        {"inside a sequence", sane, {{E + "[1;\x03" + "A"}}, "B 65 "},
        {"inside a sequence cut by a pause", sane, {{E + "[1;"}, {"\x1c", Gap::Short}}, "Q "},
        {"inside a character", sane, {{"\xc3\x03"}}, "255 B "},
        {"stty intr ^X", ShellCharacters(0x18, 0x1C, 0x1A), {{"\x03\x18"}}, "3 B "},
        {"stty intr undef", ShellCharacters(0, 0x1C, 0x1A), {{"\x03"}}, "3 "},
        {"a NUL where one is disabled", ShellCharacters(0x03, 0, 0), {{std::string(1, '\0')}}, "0/3 "},
        {"one character given two jobs", ShellCharacters(0x03, 0x03, 0x03), {{"\x03"}}, "B "},
        {"none given", DecodeOptions{}, {{"\x03\x1c\x1a"}}, "3 28 26 "},
    };
    for (const Case& c : cases) EXPECT_EQ(ShowShell(Play(c.Chunks, c.Options)), c.Keys) << c.Name;
}

TEST(DecodeKey, APictureCharacterIsNeverAControlKey) {
    // Code page 437 draws 13 as ♪, 27 as ←, 127 as ⌂, 8 as ◘, 9 as ○, 16 as ► and 1 as ☺.
    const std::string pictures[] = {
        "\u266a", "\u2190", "\u2302", "\u25d8", "\u25cb", "\u25ba", "\u263a",
        E + "[9834u", E + "[8592;2u", E + "[8962;5u",  // reported as keys by their code points
    };
    // Each comes as the character no field takes, which the field refuses with its tone.
    for (const std::string& picture : pictures) {
        std::vector<PcKey> keys = Play({{picture}});
        EXPECT_FALSE(keys.empty()) << picture;
        for (const PcKey& k : keys) EXPECT_EQ(Show({k}), "255 ") << picture;
    }
    // The other characters of the code page still type.
    EXPECT_EQ(Show(Play({{"\u00e9\u2591\u00ff" + E + "[233u"}})), Typed("\x82\xb0\x98\x82"));
}

TEST(DecodeNext, ACharacterThePcCannotTypeComesAsOneCharacterNoFieldTakes) {
    // The field refuses 255 with its tone, as it refuses é; once per character.
    struct Case {
        const char* Name;
        std::vector<Chunk> Chunks;
        std::string Keys;
    };
    const std::string start = E + "[200~", end = E + "[201~";
    const Case cases[] = {
        {"an emoji", {{"a\U0001F600b"}}, "97 255 98 "},
        {"a CJK character", {{"\u6f22\u5b57"}}, "255 255 "},
        {"the euro sign", {{"\u20ac"}}, "255 "},
        {"a combining acute", {{"e\u0301"}}, "101 255 "},
        {"a byte that never begins a character", {{"a\xff"}}, "97 255 "},
        {"a continuation byte on its own", {{"\x80" "a"}}, "255 97 "},
        {"a character cut short", {{"\xe2\x82" "a"}}, "255 97 "},
        {"a character cut off by a pause", {{"\xe2\x82"}, {"a", Gap::Short}}, "255 97 "},
        {"reported by its code point", {{E + "[8364u" + E + "[128512;2u"}}, "255 255 "},
        {"pasted", {{start + "\u20ac\U0001F600\xff" + end}}, "255P 255P 255P "},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Play(c.Chunks)), c.Keys) << c.Name;
    // kitty's keys without a character (keypad Enter, Caps Lock) are no characters.
    EXPECT_EQ(Show(Play({{E + "[57414u" + E + "[57358u"}})), "");
}

TEST(DecodeNext, ATerminalsReplyIsSwallowedWholeBetweenTypedKeys) {
    const std::string replies[] = {
        E + "[M 28",                                    // X10 mouse report
        E + "]11;rgb:0000/0000/0000" + E + "\\",        // OSC 11 colour, ended by ST
        E + "]11;rgb:0000/0000/0000\a",                 // and by BEL
        E + "P>|XTerm(388)" + E + "\\",                 // DCS version
        E + "[?2026;2$y",                               // mode reports
        E + "[?1;2$y",
        E + "[1;2$y",
        E + "_Gi=1;OK" + E + "\\",                      // APC (kitty's graphics)
        E + "^pm" + E + "\\",
        E + "Xsos\a",
        E + "[?1;2c", E + "[>41;388;0c", E + "[12;40R", E + "[I", E + "[<0;10;5M", E + "[32;10;5M",
        E + "[2 q",                                     // an intermediate byte: no key has one
        E + "]" + std::string(400, 'x') + "\a",         // longer than one read
        "\xc2\x9d" "11;rgb:0000/0000/0000\xc2\x9c",       // the same in 8-bit form (UTF-8)
        "\xc2\x90" ">|XTerm(388)\xc2\x9c",
        "\xc2\x9b" "?2026;2$y",
    };
    for (const std::string& reply : replies) {
        const std::string stream = "AB" + reply + "CD";
        EXPECT_EQ(Show(Play({{stream}})), Typed("ABCD")) << reply.substr(1, 20);
        for (size_t cut = 1; cut < stream.size(); ++cut)
            EXPECT_EQ(Show(Play({{stream.substr(0, cut)}, {stream.substr(cut)}})), Typed("ABCD"))
                << reply.substr(1, 20) << " cut at " << cut;
    }
}

TEST(DecodeNext, AStringEndsAtItsLongestAndWhatFollowsIsKeys) {
    const std::string full = E + "]" + std::string(MaxString - 2, 'x');
    const std::string stream = "A" + full + "yz\aB";
    EXPECT_EQ(Show(Play({{stream}})), Typed("Ayz\aB"));
    std::vector<Chunk> reads;
    for (size_t at = 0; at < stream.size(); at += 100) reads.push_back({stream.substr(at, 100)});
    EXPECT_EQ(Show(Play(reads)), Typed("Ayz\aB"));
}

TEST(DecodeNext, AStringArrivesWithoutPauses) {
    // Nothing after the introducer within the Esc wait: the user pressed Alt+] or Alt+Shift+P.
    EXPECT_EQ(Show(Play({{E + "]"}, {"x", Gap::Short}})), "0/27 120 ");
    EXPECT_EQ(Show(Play({{E + "P"}, {"a", Gap::Short}})), "0/25S 97 ");
    // A pause ends a string: what comes after it is typed.
    EXPECT_EQ(Show(Play({{E + "]11;rgb"}, {":0", Gap::Short}})), Typed(":0"));
    EXPECT_EQ(Show(Play({{E + "]11;rgb" + E}, {"x", Gap::Short}})), Typed("x"));
}

TEST(DecodeNext, APauseInsideASequenceInventsNoKey) {
    struct Case {
        std::vector<Chunk> Chunks;
        std::string Keys;
    };
    const Case cases[] = {
        {{{E + "["}, {"H", Gap::Short}}, "0/71 "},                      // Home, not Alt+[ and Home
        {{{E + "O"}, {"A", Gap::Short}}, "0/72 "},                      // Up, not Alt+Shift+O and Up
        {{{"ABC" + E + "["}, {"H", Gap::Short}}, Typed("ABC") + "0/71 "},
        {{{E + "[1;2"}, {"C", Gap::Short}}, "0/77S "},
        {{{E + "["}, {"1;2", Gap::Short}, {"C", Gap::Short}}, "0/77S "},
        {{{E + "[M"}, {" 28", Gap::Short}, {"x"}}, "120 "},
        // Only when nothing follows for a second were they Alt+[ and Alt+Shift+O.
        {{{E + "["}, {"H", Gap::Long}}, "0/26 72 "},
        {{{E + "O"}, {"A", Gap::Long}}, "0/24S 65 "},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Play(c.Chunks)), c.Keys) << c.Chunks[0].Bytes.substr(1);
}

TEST(DecodeNext, BetweenThePasteMarkersBytesAreText) {
    const std::string start = E + "[200~", end = E + "[201~";
    struct Case {
        std::vector<Chunk> Chunks;
        std::string Keys;
    };
    const Case cases[] = {
        {{{"a" + start + "x\r\x7f" + E + "[A" + end + "b"}}, "97 120P 13P 127P 27P 91P 65P 98 "},
        {{{start + "\u00e9\u266a" + end}}, "130P 255P "},  // the picture of Enter is no more typed than elsewhere
        // A start marker inside a paste (pasted text that held one) marks nothing.
        {{{start + "a" + start + "b" + end}}, "97P 98P "},
        {{{start + "a" + E + "[20"}, {"0~b" + end}}, "97P 98P "},
        {{{start + "a\xc2\x9b" "200~b" + end}}, "97P 98P "},
        // The markers in 8-bit form
        {{{"\xc2\x9b" "200~x\r\xc2\x9b" "201~b"}}, "120P 13P 98 "},
        {{{start + "x" + E + "[20"}, {"1~y", Gap::Short}}, "120P 121 "},
        // Without its end marker a paste ends after a second of quiet.
        {{{start + "xy"}, {"z", Gap::Long}}, "120P 121P 122 "},
        {{{start + "x" + E + "[2"}, {"0z", Gap::Long}}, "120P 48 122 "},
        // Without the markers nothing is pasted.
        {{{"x\r" + end}}, "120 13 "},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Play(c.Chunks)), c.Keys) << c.Chunks[0].Bytes.substr(1);
    DecodeOptions eightBit{true, false};
    EXPECT_EQ(Show(Play({{start + "\x82\x0d" + end}}, eightBit)), "130P 13P ");
    DecodeOptions latin1{true, false, nullptr, true};
    EXPECT_EQ(Show(Play({{"\x9b" "200~\xe9\x85\x9b" "200~x\x9b" "201~b"}}, latin1)), "233P 120P 98 ");
}

// How the locale reads bytes of 128 and above: UTF-8, an 8-bit set with the
// 8-bit controls at 0x80-0x9F (C, POSIX, ISO-8859-x), or one with letters there.
const DecodeOptions Utf8Locale{true, true, nullptr, false};
const DecodeOptions Latin1Locale{true, false, nullptr, true};
const DecodeOptions Cp1251Locale{true, false, nullptr, false};

TEST(DecodeNext, EightBitControlsFollowTheGrammarOfTheirSevenBitForms) {
    struct Case {
        const char* Locale;
        DecodeOptions Options;
        std::string Bytes;
        std::string Keys;
    };
    const std::string csi = "\xc2\x9b", dcs = "\xc2\x90", osc = "\xc2\x9d", st = "\xc2\x9c";
    const Case cases[] = {
        {"utf8", Utf8Locale, "a" + csi + "1;2Ab", "97 0/72S 98 "},
        {"utf8", Utf8Locale, "a" + dcs + "1$r0m" + st + "b", Typed("ab")},
        {"utf8", Utf8Locale, "a" + osc + "11;rgb:0/0/b" + st + "c", Typed("ac")},
        {"utf8", Utf8Locale, "a" + osc + "11;rgb:0/0/b\ac", Typed("ac")},
        {"utf8", Utf8Locale, "a" + osc + "11;rgb:0/0/b" + E + "\\c", Typed("ac")},
        {"utf8", Utf8Locale, "a\xc2\x9f" "Gi=1;OK" + st + "\xc2\x9e" "pm" + st + "\xc2\x98" "sos" + st + "b", Typed("ab")},
        {"utf8", Utf8Locale, csi + "?2026;2$y" + csi + "I" + "\xc2\x8f" "2;8", ""},  // no 2 or 8 for the menu
        {"utf8", Utf8Locale, csi, ""},                   // alone it is no Alt+[
        {"utf8", Utf8Locale, st + "a", Typed("a")},
        {"utf8", Utf8Locale, E + E + "[A" + E + "\xc2\x8f" "A", "0/152 0/152 "},
        // A byte that is invalid in UTF-8 is a character no field takes (its
        // tone), and begins nothing.
        {"utf8", Utf8Locale, "a\x9b" "1;2Ab", "97 255 49 59 50 65 98 "},
        {"latin1", Latin1Locale, "a\x9b" "1;2Ab", "97 0/72S 98 "},
        {"latin1", Latin1Locale, "a\x90" "1$r0m\x9c" "b", Typed("ab")},
        {"latin1", Latin1Locale, "a\x9d" "11;rgb:0/0/b\x9c" "c\x8f" "A", Typed("ac") + "0/72 "},
        {"latin1", Latin1Locale, "a\x85\x9c\x9b", Typed("a")},
        {"latin1", Latin1Locale, "\xe9", "233 "},
        // CP1251 and KOI8-R have letters there.
        {"cp1251", Cp1251Locale, "a\x9b" "1;2Ab", Typed("a\x9b" "1;2Ab")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Show(Play({{c.Bytes}}, c.Options)), c.Keys) << c.Locale << " " << c.Bytes;
        // however the bytes are split
        for (size_t cut = 1; cut < c.Bytes.size(); ++cut)
            EXPECT_EQ(Show(Play({{c.Bytes.substr(0, cut)}, {c.Bytes.substr(cut)}}, c.Options)), c.Keys)
                << c.Locale << " " << c.Bytes << " cut at " << cut;
    }
}

TEST(DecodeNext, OverlongFormsAndSurrogatesAreNoCharacters) {
    const std::string invalid[] = {
        "\xe0\x80\xaf",              // / in three bytes
        "\xe0\x81\x81\xe0\x81\xbe",  // A and ~ in three bytes
        "\xe0\x80\x8d",              // a carriage return in three bytes
        "\xc0\xaf", "\xc1\xbf",      // in two bytes
        "\xf0\x80\x80\xaf",          // in four bytes
        "\xf0\x82\x82\xac",          // the euro sign in four bytes
        "\xed\xa0\x80", "\xed\xbf\xbf",  // surrogates
        "\xf4\x90\x80\x80",          // above U+10FFFF
    };
    // Each is refused, as a character no field takes (one or more, the tone
    // sounds once a character), and none of its bytes types or begins anything.
    const std::regex refusedBetween("97 (255 )+98 "), refusedBeforeUp("97 (255 )+0/72 98 ");
    for (const std::string& bytes : invalid) {
        EXPECT_TRUE(std::regex_match(Show(Play({{"a" + bytes + "b"}})), refusedBetween)) << bytes;
        EXPECT_TRUE(std::regex_match(Show(Play({{"a" + bytes + E + "[Ab"}})), refusedBeforeUp)) << bytes;
    }
    // The shortest forms at the edges of each length are characters, one key
    // each: U+0800 and U+D7FF have no code page 437 form, so they are refused.
    EXPECT_EQ(Show(Play({{"\xc2\xa3\xe0\xa0\x80\xed\x9f\xbf\xe2\x96\x91"}})), "156 255 255 176 ");
}

TEST(DecodeNext, AReleaseIsNoSecondPress) {
    EXPECT_EQ(Show(Play({{E + "[1;2A" + E + "[1;2:3A"}})), "0/72S ");
    EXPECT_EQ(Show(Play({{E + "[97u" + E + "[97;1:3u" + E + "[97;1:2u"}})), Typed("aa"));
    EXPECT_EQ(Show(Play({{E + "[13;1:3u" + E + "[27;1:3u" + E + "[3;1:3~"}})), "");
}

TEST(DecodeNext, EscThenAnotherKeysSequenceIsThatKeyWithAlt) {
    struct Case {
        std::vector<Chunk> Chunks;
        std::string Keys;
    };
    const Case cases[] = {
        {{{E + E + "[A"}}, "0/152 "},
        {{{E + E}, {"[A"}}, "0/152 "},              // split without a pause
        {{{E + E + "["}, {"A"}}, "0/152 "},
        {{{E + E}}, "27 27 "},                       // Esc pressed twice
        {{{E + E + E + "[A"}}, "27 0/152 "},
        {{{E + E + "x"}}, "27 0/45 "},               // Esc, then Alt+X
        {{{E + E + "]11;x\aa"}}, "27 97 "},          // Esc, then a reply
        {{{E + E + "[200~ab" + E + "[201~"}}, "27 97P 98P "},
        {{{E + E + "[99~a"}}, "27 97 "},             // no such key
        {{{E + "\xc2\x9d" "11;x\aa"}}, "27 97 "},    // Esc, then an 8-bit reply
        {{{E + E}, {"[A", Gap::Short}}, "27 27 0/72 "},  // Esc, Esc: the tail of the second is Up
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Play(c.Chunks)), c.Keys) << c.Chunks[0].Bytes.substr(1);
}

}  // namespace
