/*
 * Tests the colour layer. One part picks a depth from the terminal's reported colours and a mono
 * flag, and lets environment variables raise it. The other part maps PC text attributes to
 * terminal styles: a foreground and background colour, plus bold, blink, underline, reverse and
 * invisible flags. The test cases trace the attribute byte's bits to the colour numbers at each
 * depth.
 */
#include <gtest/gtest.h>

#include <string>

#include "terminal/colours.h"

namespace {

TEST(Colours, DepthFollowsWhatTheTerminalReports) {
    EXPECT_EQ(ChooseColourDepth(256, 65536, false), ColourDepth::Full256);
    EXPECT_EQ(ChooseColourDepth(16, 256, false), ColourDepth::Sixteen);
    EXPECT_EQ(ChooseColourDepth(8, 64, false), ColourDepth::Eight);
    EXPECT_EQ(ChooseColourDepth(2, 0, false), ColourDepth::Mono);
    // The mono flag wins even when the terminal reports 256 colours.
    EXPECT_EQ(ChooseColourDepth(256, 65536, true), ColourDepth::Mono);
}

// The environment of a terminal that shows 256 colours or more, under an
// entry that lists fewer (mlterm's own, TERM=xterm in VTE, konsole or kitty).
TEST(Colours, TheEnvironmentRaisesAnEntryOf8Or16ColoursTo256) {
    // Each case sets exactly one variable. A set but empty value counts as unset, and a depth of
    // Mono is never raised.
    struct Case {
        const char* Name;   // of the one variable set
        const char* Value;
        ColourDepth Entry, Drawn;
    };
    const Case cases[] = {
        {"COLORTERM", "truecolor", ColourDepth::Eight, ColourDepth::Full256},
        {"COLORTERM", "24bit", ColourDepth::Sixteen, ColourDepth::Full256},
        {"COLORTERM", "rxvt-xpm", ColourDepth::Eight, ColourDepth::Eight},  // urxvt's: says nothing of 256
        {"COLORTERM", "", ColourDepth::Eight, ColourDepth::Eight},
        {"MLTERM", "3.9.0", ColourDepth::Eight, ColourDepth::Full256},
        {"VTE_VERSION", "7006", ColourDepth::Eight, ColourDepth::Full256},
        {"KONSOLE_VERSION", "221203", ColourDepth::Sixteen, ColourDepth::Full256},
        {"KITTY_WINDOW_ID", "1", ColourDepth::Eight, ColourDepth::Full256},
        {"KITTY_WINDOW_ID", "", ColourDepth::Eight, ColourDepth::Eight},
        {"TERM_PROGRAM", "anything", ColourDepth::Eight, ColourDepth::Eight},
        {"MLTERM", "3.9.0", ColourDepth::Full256, ColourDepth::Full256},
        {"MLTERM", "3.9.0", ColourDepth::Mono, ColourDepth::Mono},  // no colours at all: left as it is
    };
    for (const Case& c : cases) {
        // The lookup captures nothing and reaches the current case through this static instead, so
        // it can convert to a plain function pointer.
        static const Case* current;
        current = &c;
        auto lookup = [](const char* name) -> const char* {
            return std::string(name) == current->Name ? current->Value : nullptr;
        };
        EXPECT_EQ(WithEnvironment(c.Entry, EnvironmentSaysManyColours(lookup)), c.Drawn)
            << c.Name << "=" << c.Value << " over " << int(c.Entry);
    }
}

TEST(Colours, PcColoursMapToTheirTerminalColours) {
    struct Case {
        uint8_t Attr;
        ColourDepth Depth;
        int Fg, Bg;
        bool Bold, Blink;
    };
    // At sixteen colours, 0x1C has background 1 (PC blue), which is ANSI 4. Its foreground C is
    // red (ANSI 1) with the bright bit set, which gives 1 + 8 = 9. At eight colours the bright bit
    // becomes bold instead, so 0x1E gives 3 and bold.
    const Case cases[] = {
        {0x06, ColourDepth::Full256, 130, 16, false, false},  // brown stays brown
        {0x1E, ColourDepth::Full256, 227, 19, false, false},
        {0x4F, ColourDepth::Full256, 231, 124, false, false},
        {0x01, ColourDepth::Sixteen, 4, 0, false, false},     // PC blue is ANSI 4
        {0x04, ColourDepth::Sixteen, 1, 0, false, false},     // PC red is ANSI 1
        {0x06, ColourDepth::Sixteen, 3, 0, false, false},
        {0x1C, ColourDepth::Sixteen, 9, 4, false, false},
        {0x1E, ColourDepth::Eight, 3, 4, true, false},        // bright as bold
        {0x8F, ColourDepth::Eight, 7, 0, true, true},         // bit 7 blinks
    };
    for (const Case& c : cases) {
        TermStyle s = StyleFor(c.Attr, c.Depth);
        EXPECT_EQ(s.Fg, c.Fg) << int(c.Attr);
        EXPECT_EQ(s.Bg, c.Bg) << int(c.Attr);
        EXPECT_EQ(s.Bold, c.Bold) << int(c.Attr);
        EXPECT_EQ(s.Blink, c.Blink) << int(c.Attr);
    }
}

// Encodes the mono flags as the letters B, U, R and I, so two attributes look alike only when
// their flag sets match.
std::string MonoLook(uint8_t attr) {
    TermStyle s = StyleFor(attr, ColourDepth::Mono);
    return std::string(s.Bold ? "B" : "") + (s.Underline ? "U" : "") + (s.Reverse ? "R" : "") + (s.Invisible ? "I" : "");
}

TEST(Colours, MonochromeKeepsTheHighlightsApartInBothColourSets) {
    const uint8_t unselected = 23;
    // Attributes 30 and 16 must each look different from 23.
    for (uint8_t selected : {uint8_t{30}, uint8_t{16}}) EXPECT_NE(MonoLook(selected), MonoLook(unselected));
    // Black on black is drawn invisible, black on white reversed, and grey on black plain.
    EXPECT_EQ(MonoLook(0x00), "I");
    EXPECT_EQ(MonoLook(0x70), "R");
    EXPECT_EQ(MonoLook(0x07), "");
}

}  // namespace
