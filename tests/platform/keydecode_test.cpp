/*
 * Tests the terminal key decoder, which turns the start of a byte buffer into one PC key,
 * reporting the key's char, scan code, Shift flag and how many bytes it used. A status tells
 * whether the bytes made a key, were swallowed, or are incomplete. The settled flag says no more
 * bytes are coming, and it decides whether a prefix waits or is resolved. The table cases cover
 * several terminal families with default options. The remaining tests cover split, unknown and
 * trailing input and the erase-key option.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/keydecode.h"

namespace {

// One table row: the terminal the bytes come from, which is used only for the test's name, and the
// key the bytes must decode to, where Char is 0 for an extended key.
struct KeyCase {
    const char* Terminal;
    std::string Bytes;
    int Char;
    int Scan;
    bool Shift;
};

// Builds a gtest parameter name, which may hold only letters, digits and underscores, so every
// other byte is written as an underscore and its decimal value. For example "xterm" with ESC [ A
// becomes "xterm_27_91A". The index appended at instantiation keeps names unique when rows repeat.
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
    // Unsettled, so a whole sequence must be recognised without waiting for more input.
    DecodeResult r = DecodeKey(b, c.Bytes.size(), false, DecodeOptions{});
    ASSERT_EQ(r.Status, DecodeStatus::Key);
    EXPECT_EQ(r.Length, c.Bytes.size());
    EXPECT_EQ(r.Key.Char, c.Char);
    EXPECT_EQ(r.Key.Scan, c.Scan);
    EXPECT_EQ(r.Key.Shift, c.Shift);
}

const std::string E = "\x1b";

// Plain DEL decodes as char 8 and a bare 0x08 as 127 under the default options, and the UTF-8 é
// becomes the single code page byte 130.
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
    KeyCase{"screen", E + "[1;2C", 0, 77, true}, KeyCase{"screen", E + "[1~", 0, 71, false}),
    [](const auto& info) { return Name(info.param) + std::to_string(info.index); });

// Decodes with the default options, taking the settled flag from the caller.
DecodeResult Decode(const std::string& bytes, bool settled) {
    return DecodeKey(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), settled, DecodeOptions{});
}

// Each prefix, including a lone UTF-8 lead byte, must ask for more bytes while unsettled rather
// than being taken as a shorter key.
TEST(DecodeKey, SplitSequencesWaitForTheirRest) {
    for (const std::string& part : {E, E + "[", E + "[1;", E + "[1;2", E + "O", std::string("\xc3")}) {
        EXPECT_EQ(Decode(part, false).Status, DecodeStatus::Incomplete) << part.size();
    }
}

// Once settled, the same lone ESC that waits above becomes the Escape key and uses one byte.
TEST(DecodeKey, ALoneEscIsEscOnceNothingMoreComes) {
    DecodeResult r = Decode(E, true);
    ASSERT_EQ(r.Status, DecodeStatus::Key);
    EXPECT_EQ(r.Key.Char, 27);
    EXPECT_EQ(r.Length, 1u);
}

// Settled input that names no key is consumed in full as Swallowed, so leftover bytes such as
// "[99~" are not typed as text. Note that ESC [ 1 ; 2 waits while unsettled but is swallowed here.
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
        {E + "[[Z", 4},
        {E + "O", 2},           // settles as Alt+O, which is a key: checked below
        {"\xff", 1},
    };
    for (const Case& c : cases) {
        DecodeResult r = Decode(c.Bytes, true);
        // ESC O settles as a real key, scan 24, so only its scan is checked.
        if (c.Bytes == E + "O") {
            EXPECT_EQ(r.Key.Scan, 24);
            continue;
        }
        EXPECT_EQ(r.Status, DecodeStatus::Swallowed) << c.Bytes.substr(1);
        EXPECT_EQ(r.Length, c.Swallowed) << c.Bytes.substr(1);
    }
}

// Only ESC [ A, three bytes, is used; "abc" stays in the buffer for later calls.
TEST(DecodeKey, ASequenceFollowedByTextLeavesTheTextForLater) {
    DecodeResult r = Decode(E + "[Aabc", false);
    EXPECT_EQ(r.Status, DecodeStatus::Key);
    EXPECT_EQ(r.Length, 3u);
}

// With these options the two bytes are no longer swapped as the default cases swap them: 8 stays 8
// and 127 stays 127.
TEST(DecodeKey, BackspaceFollowsTheDeclaredEraseKey) {
    DecodeOptions eraseIsCtrlH{8, true};
    const uint8_t bs = 8, del = 127;
    EXPECT_EQ(DecodeKey(&bs, 1, false, eraseIsCtrlH).Key.Char, 8);
    EXPECT_EQ(DecodeKey(&del, 1, false, eraseIsCtrlH).Key.Char, 127);
}

}  // namespace
