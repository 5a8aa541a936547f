// What the program takes a terminal to do, by its TERM, where the terminal's
// description does not say.
#include <gtest/gtest.h>

#include <string>

#include "terminal/terminal_families.h"

namespace {

std::string Shown(const char* bytes) { return bytes ? bytes : "(none)"; }

struct FamilyCase {
    const char* Term;
    bool Known;
    bool Paste;
    const char* Insert;
    const char* Overwrite;
    const char* Reset;
};

const FamilyCase Cases[] = {
    {"xterm", true, true, "\033[4 q", "\033[2 q", "\033[0 q"},
    {"xterm-256color", true, true, "\033[4 q", "\033[2 q", "\033[0 q"},
    {"xterm-kitty", true, true, "\033[4 q", "\033[2 q", "\033[0 q"},
    {"rxvt-unicode-256color", true, true, "\033[4 q", "\033[2 q", "\033[2 q"},  // 0 would blink
    {"screen.xterm-256color", true, true, "\033[4 q", "\033[2 q", "\033[0 q"},
    {"tmux-256color", true, true, "\033[4 q", "\033[2 q", "\033[0 q"},
    {"kitty", true, true, nullptr, nullptr, nullptr},
    {"linux", true, false, "\033[?2c", "\033[?8c", "\033[?0c"},
    {"vt100", false, false, nullptr, nullptr, nullptr},
    {"ansi", false, false, nullptr, nullptr, nullptr},
    {"Xterm", false, false, nullptr, nullptr, nullptr},  // names are exact
    {"xter", false, false, nullptr, nullptr, nullptr},
    {"", false, false, nullptr, nullptr, nullptr},
    {nullptr, false, false, nullptr, nullptr, nullptr},  // no TERM at all
};

TEST(TerminalFamilies, EachTermHasItsFamilysPasteAndCursorShapes) {
    for (const FamilyCase& c : Cases) {
        const char* term = c.Term ? c.Term : "(unset)";
        const TerminalFamily* family = FindTerminalFamily(c.Term);
        ASSERT_EQ(family != nullptr, c.Known) << term;
        if (!family) continue;
        EXPECT_EQ(family->BracketedPaste, c.Paste) << term;
        EXPECT_EQ(Shown(family->Shapes.Insert), Shown(c.Insert)) << term;
        EXPECT_EQ(Shown(family->Shapes.Overwrite), Shown(c.Overwrite)) << term;
        EXPECT_EQ(Shown(family->Shapes.Reset), Shown(c.Reset)) << term;
    }
}

}  // namespace
