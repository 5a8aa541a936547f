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
    {"mlterm", true, true, "\033[4 q", "\033[2 q", "\033[2 q"},  // neither of its entries lists Ss
    {"mlterm-256color", true, true, "\033[4 q", "\033[2 q", "\033[2 q"},
    {"st-256color", true, true, nullptr, nullptr, nullptr},  // its entry lists Ss
    {"st52", false, false, nullptr, nullptr, nullptr},        // the Atari ST, not st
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

// The keypad stays numeric, so the terminal tells keypad Home from keypad 7
// by Num Lock, but where the terminal's keys need the application mode.
TEST(TerminalFamilies, OnlyStMltermAndZuttyNeedTheApplicationKeypad) {
    struct Case {
        const char* Term;
        const char* Variable;  // the one variable set, or null
        bool Application;
    };
    const Case cases[] = {
        {"st-256color", nullptr, true},       {"mlterm", nullptr, true},
        {"mlterm-256color", nullptr, true},   {"xterm-256color", "MLTERM", true},
        {"xterm-256color", "ZUTTY_VERSION", true},
        {"xterm-256color", nullptr, false},   {"rxvt-unicode-256color", nullptr, false},
        {"xterm", nullptr, false},            {"putty-256color", nullptr, false},
        {"screen", nullptr, false},           {"st52", nullptr, false},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        static const char* set;
        set = c.Variable;
        auto lookup = [](const char* name) -> const char* {
            return set && std::string(name) == set ? "1" : nullptr;
        };
        EXPECT_EQ(NeedsApplicationKeypad(c.Term, lookup), c.Application)
            << (c.Term ? c.Term : "(unset)") << " " << (c.Variable ? c.Variable : "");
    }
}

}  // namespace
