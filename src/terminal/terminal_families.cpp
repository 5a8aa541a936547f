#include "terminal/terminal_families.h"

#include <cstring>

namespace {

// DECSCUSR: 4 is a steady underline, 2 a steady block, 0 the terminal's own.
constexpr CursorShapeBytes Decscusr = {"\033[4 q", "\033[2 q", "\033[0 q"};
// rxvt reads DECSCUSR 0 as a blinking block, so the reset is its steady block.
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
};

}  // namespace

const TerminalFamily* FindTerminalFamily(const char* term) {
    if (term == nullptr) return nullptr;
    for (const TerminalFamily& family : Families)
        if (std::strncmp(term, family.TermPrefix, std::strlen(family.TermPrefix)) == 0) return &family;
    return nullptr;
}
