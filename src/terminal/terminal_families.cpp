#include "terminal/terminal_families.h"

#include <cstring>

namespace {

// DECSCUSR: 4 is a steady underline, 2 a steady block, 0 the terminal's own.
constexpr CursorShapeBytes Decscusr = {"\033[4 q", "\033[2 q", "\033[0 q"};
// rxvt and mlterm read DECSCUSR 0 as a blinking block, so the reset is their
// own steady block.
constexpr CursorShapeBytes RxvtShapes = {"\033[4 q", "\033[2 q", "\033[2 q"};
// The console's own cursor sizes: underline, full block, the default.
constexpr CursorShapeBytes ConsoleShapes = {"\033[?2c", "\033[?8c", "\033[?0c"};
constexpr CursorShapeBytes NoShapes = {nullptr, nullptr, nullptr};

// One row a family; no prefix is the start of another's.
constexpr TerminalFamily Families[] = {
    {"linux", false, ConsoleShapes},
    {"rxvt", true, RxvtShapes},
    {"screen", true, Decscusr},  // passed on by tmux and newer screens
    {"tmux", true, Decscusr},
    {"xterm", true, Decscusr},
    {"kitty", true, NoShapes},
    // Neither of mlterm's entries lists Ss; its numeric keypad's Del (Num Lock off) sends nothing.
    {"mlterm", true, RxvtShapes, true, "MLTERM"},
    // st sends its entry's Delete and Insert only in the keypad's application
    // mode (else ESC [ P, ESC [ 4 h). "st-": st52 is another terminal.
    {"st-", true, NoShapes, true},
    // zutty runs under TERM=xterm-256color; its numeric keypad types digits whatever Num Lock says.
    {"zutty", true, NoShapes, true, "ZUTTY_VERSION"},
};

}  // namespace

const TerminalFamily* FindTerminalFamily(const char* term) {
    if (term == nullptr) return nullptr;
    for (const TerminalFamily& family : Families)
        if (std::strncmp(term, family.TermPrefix, std::strlen(family.TermPrefix)) == 0) return &family;
    return nullptr;
}

bool NeedsApplicationKeypad(const char* term, const char* (*lookup)(const char* name)) {
    const TerminalFamily* own = FindTerminalFamily(term);
    if (own && own->ApplicationKeypad) return true;
    for (const TerminalFamily& family : Families) {
        const char* v = family.Variable ? lookup(family.Variable) : nullptr;
        if (family.ApplicationKeypad && v && *v) return true;
    }
    return false;
}
