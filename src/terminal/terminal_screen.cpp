// Full-screen mode through ncursesw: set-up, presenting the cell buffer,
// the cursor, the bell, and tear-down on every way out.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/kd.h>
#endif

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "terminal/charset.h"
#include "terminal/colours.h"
#include "pc/cp437.h"
#include "pc/kit.h"
#include "terminal/terminal.h"
#include "terminal/terminal_writer.h"
#include "pc/video.h"

namespace {

constexpr int MinRows = 24;
constexpr int SkippedRowOn24 = 23;  // never painted, so the status line fits
constexpr int ConsoleToneHz = 100, ConsoleToneMs = 50, PitClock = 1193180;

SCREEN* Screen = nullptr;
ColourDepth Depth = ColourDepth::Mono;
bool Utf8 = false;
bool MonoKnown = false, MonoCached = false;

// One row per PC attribute, chosen once when the screen starts.
attr_t AttrFor[256];
short PairOf[256];
bool BlankFor[256];

// What curses was last given, so a key only touches the cells it changed.
Cell Shown[ScreenRows * ScreenCols];
bool ShownValid = false;

CursorShape ShownShape = CursorShape::Normal;
bool WriterCursorKnown = false, WriterCursorShown = false;
const char* ShapeCap = nullptr;  // the cursor-shape sequence as terminfo lists it

bool IsUsableCap(const char* cap) { return cap != nullptr && cap != reinterpret_cast<const char*>(-1); }

bool NoColourRequested() {
    const char* v = std::getenv("NO_COLOR");
    return v != nullptr && *v != '\0';
}

void BuildAttributeTable() {
    for (int a = 0; a < 256; ++a) {
        TermStyle s = StyleFor(static_cast<uint8_t>(a), Depth);
        attr_t attr = A_NORMAL;
        if (s.Bold) attr |= A_BOLD;
        if (s.Blink) attr |= A_BLINK;
        if (s.Underline) attr |= A_UNDERLINE;
        if (s.Reverse) attr |= A_REVERSE;
        AttrFor[a] = attr;
        PairOf[a] = static_cast<short>(PairFor(static_cast<uint8_t>(a), Depth));
        BlankFor[a] = s.Invisible;
    }
}

// A pair is defined when a cell first shows it: the screen uses a few dozen
// of the 128, and each definition costs curses a pass over its pair table.
bool PairDefined[256];

short PairForCell(uint8_t attr) {
    short pair = PairOf[attr];
    if (pair > 0 && !PairDefined[pair]) {
        int16_t fg = 0, bg = 0;
        PairColours(pair, Depth, fg, bg);
        init_pair(pair, fg, bg);
        PairDefined[pair] = true;
    }
    return pair;
}

// Line drawing through the terminal's alternate character set when the
// locale cannot carry the glyphs.
bool AcsFor(uint8_t code, chtype& ch) {
    switch (code) {
        case 0xC4: ch = ACS_HLINE; return true;
        case 0xB3: ch = ACS_VLINE; return true;
        case 0xDA: ch = ACS_ULCORNER; return true;
        case 0xBF: ch = ACS_URCORNER; return true;
        case 0xC0: ch = ACS_LLCORNER; return true;
        case 0xD9: ch = ACS_LRCORNER; return true;
        case 0xDB: ch = ACS_BLOCK; return true;
        case 0xFE: ch = ACS_BULLET; return true;
        case 0x1E: ch = ACS_UARROW; return true;
        case 0x10: ch = ACS_RARROW; return true;
        default: return false;
    }
}

void DrawNarrowCell(int y, int x, const Cell& cell) {
    uint8_t code = BlankFor[cell.Attr] ? ' ' : cell.Char;
    chtype ch = 0;
    if (!AcsFor(code, ch)) ch = static_cast<unsigned char>(Cp437AsciiFallback(code));
    mvaddch(y, x, ch | AttrFor[cell.Attr] | COLOR_PAIR(PairForCell(cell.Attr)));
}

// Without UTF-8, curses draws: the line drawing needs its alternate character set.
void DrawRow(int row, int y) {
    for (int column = 1; column <= ScreenCols; ++column) {
        const Cell& cell = CellAt(column, row);
        Cell& shown = Shown[(row - 1) * ScreenCols + (column - 1)];
        if (ShownValid && shown.Char == cell.Char && shown.Attr == cell.Attr) continue;
        DrawNarrowCell(y, column - 1, cell);
        shown = cell;
    }
}

// Screen row 1-25 to terminal line, or -1 when the row is left out.
int LineOfRow(int row) {
    if (LINES > MinRows) return row - 1;
    if (row == SkippedRowOn24) return -1;
    return row < SkippedRowOn24 ? row - 1 : row - 2;
}

// Visibility goes through curses; the shape through the terminal's own
// sequence, which travels outside curses' buffer and so follows a refresh.
void SendShapeSequence(const char* sequence) {
    if (!sequence) return;
    putp(sequence);
    std::fflush(stdout);
}

// Cursor shapes of terminals whose terminfo does not list them.
struct ShapeRow {
    const char* TermPrefix;
    const char* Insert;
    const char* Overwrite;
    const char* Normal;
};
constexpr ShapeRow KnownShapes[] = {
    {"linux", "\033[?2c", "\033[?8c", "\033[?0c"},
    {"screen", "\033[4 q", "\033[2 q", "\033[0 q"},  // passed on by tmux and newer screens
    {"tmux", "\033[4 q", "\033[2 q", "\033[0 q"},
    {"xterm", "\033[4 q", "\033[2 q", "\033[0 q"},
    {"rxvt", "\033[4 q", "\033[2 q", "\033[0 q"},
};
const ShapeRow* KnownShape = nullptr;

const ShapeRow* FindKnownShape() {
    const char* term = std::getenv("TERM");
    if (!term) return nullptr;
    for (const ShapeRow& row : KnownShapes)
        if (std::strncmp(term, row.TermPrefix, std::strlen(row.TermPrefix)) == 0) return &row;
    return nullptr;
}

// DECSCUSR 4 is a steady underline, 2 a steady block, 0 the terminal's own.
const char* ShapeSequence(CursorShape shape) {
    if (shape == CursorShape::Hidden) return nullptr;
    int code = shape == CursorShape::Insert ? 4 : shape == CursorShape::Overwrite ? 2 : 0;
    if (IsUsableCap(ShapeCap)) return tiparm(ShapeCap, code);
    if (!KnownShape) return nullptr;
    return code == 4 ? KnownShape->Insert : code == 2 ? KnownShape->Overwrite : KnownShape->Normal;
}

// Call around refresh(): visibility before, shape after.
void SetCursorVisibility(CursorShape shape) { curs_set(shape == CursorShape::Hidden ? 0 : 1); }

void SendCursorShape(CursorShape shape) {
    if (shape == ShownShape) return;
    ShownShape = shape;
    SendShapeSequence(ShapeSequence(shape));
}

// On a UTF-8 terminal the cells go out through our own writer: curses
// would send each colour as two sequences and reset the attributes after
// every refresh. Curses keeps the terminal's modes, size and suspend.
// Visibility through curses, so that it knows what to give back at the end.
void ShowWriterCursor(bool visible) {
    if (WriterCursorKnown && WriterCursorShown == visible) return;
    WriterFlush();
    curs_set(visible ? 1 : 0);
    WriterCursorKnown = true;
    WriterCursorShown = visible;
}

constexpr int MaxFill = 3;  // blanks written over rather than moved across: a move costs 3 or more

void PresentRowWithWriter(int row, int y, bool full) {
    bool send[ScreenCols];
    Cell* shown = &Shown[(row - 1) * ScreenCols];
    for (int x = 0; x < ScreenCols; ++x) {
        const Cell& cell = CellAt(x + 1, row);
        send[x] = !(full ? WriterCleared(cell) : WriterSameLook(shown[x], cell));
    }
    for (int x = 0; x < ScreenCols; ++x) {
        const Cell& cell = CellAt(x + 1, row);
        bool write = send[x];
        if (!write && WriterCanFill(y, x, cell)) {
            int next = x + 1;
            while (next < ScreenCols && next - x < MaxFill && !send[next]) ++next;
            write = next < ScreenCols && send[next];
        }
        if (write) WriterCell(y, x, cell);
        shown[x] = cell;
    }
}

void PresentWithWriter() {
    bool full = !ShownValid;
    int cursorLine = LineOfRow(VideoCursor.Row);
    bool visible = VideoCursor.Shape != CursorShape::Hidden && cursorLine >= 0 &&
                   VideoCursor.Column >= 1 && VideoCursor.Column <= ScreenCols;
    if (!visible) ShowWriterCursor(false);
    if (full) WriterClear(VideoBuffer);
    for (int row = 1; row <= ScreenRows; ++row) {
        int y = LineOfRow(row);
        if (y >= 0) PresentRowWithWriter(row, y, full);
    }
    ShownValid = true;
    if (visible) {
        WriterMove(cursorLine, VideoCursor.Column - 1);
        ShowWriterCursor(true);
    }
    WriterFinish();
    SendCursorShape(visible ? VideoCursor.Shape : CursorShape::Hidden);
}

void PresentTooSmall() {
    erase();
    char note[96];
    std::snprintf(note, sizeof note, "Please make the terminal at least 80x24 (it is %dx%d).", COLS, LINES);
    mvaddnstr(0, 0, note, COLS);
    SetCursorVisibility(CursorShape::Hidden);
    refresh();
}

// Ends the program before anything was shown or waited for.
[[noreturn]] void Refuse(const char* problem) {
    std::fprintf(stderr, "qvconfig: %s; set TERM to the terminal's type, such as xterm-256color\n", problem);
    std::exit(1);
}

// The terminal description is read once: the screen is made by the check at
// start, then handed back to the shell's terminal modes (and suspend) until
// the editor shows it, so the self-check's warning and a version notice
// before the editor print as usual.
SCREEN* Prepared = nullptr;
struct sigaction CursesSuspend{};

SCREEN* PrepareScreen() {
    if (Prepared || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return Prepared;
    struct sigaction before{};
    sigaction(SIGTSTP, nullptr, &before);
    struct termios shell{};
    bool haveShell = tcgetattr(STDIN_FILENO, &shell) == 0;
    Prepared = newterm(nullptr, stdout, stdin);
    sigaction(SIGTSTP, &before, &CursesSuspend);
    // Not reset_shell_mode: it would send curses' start sequences now.
    if (haveShell) tcsetattr(STDIN_FILENO, TCSANOW, &shell);
    return Prepared;
}

// Why a terminal type cannot be used, asked only after it failed.
bool TermTypeIsKnown(const char* term) {
    int err = 0;
    TERMINAL* previous = cur_term;
    bool known = setupterm(term, STDOUT_FILENO, &err) == OK || err == 1;  // 1: hardcopy, known
    if (cur_term != previous) del_curterm(cur_term);
    set_curterm(previous);
    return known;
}

// Refused before anything waits for a key: a terminal the screen cannot be
// placed on. The description read here is the one the screen keeps.
void CheckTerminal() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("qvconfig: needs a terminal\n", stderr);
        std::exit(1);
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term) Refuse("TERM is not set");
    SCREEN* screen = PrepareScreen();
    if (screen && IsUsableCap(tigetstr("cup"))) return;
    char problem[160];
    if (!screen && !TermTypeIsKnown(term))
        std::snprintf(problem, sizeof problem, "unknown terminal type '%.100s'", term);
    else
        std::snprintf(problem, sizeof problem, "the terminal type '%.100s' cannot move the cursor", term);
    Refuse(problem);
}

}  // namespace

bool TerminalScreenActive() { return Screen != nullptr; }
bool TerminalUtf8() { return Utf8; }

const char* TerminalBackspaceKey() {
    if (!Screen) return nullptr;
    const char* kbs = tigetstr("kbs");
    return IsUsableCap(kbs) ? kbs : nullptr;
}

bool TerminalTooSmall() { return Screen && (LINES < MinRows || COLS < ScreenCols); }

void TerminalPresent() {
    if (!Screen) return;
    if (TerminalTooSmall()) {
        if (Utf8) clearok(curscr, TRUE);  // curses has not seen what the writer drew
        PresentTooSmall();
        ShownValid = false;
        WriterCursorKnown = false;
        return;
    }
    if (Utf8) {
        PresentWithWriter();
        return;
    }
    for (int row = 1; row <= ScreenRows; ++row) {
        int y = LineOfRow(row);
        if (y >= 0) DrawRow(row, y);
    }
    ShownValid = true;
    int cursorLine = LineOfRow(VideoCursor.Row);
    bool visible = VideoCursor.Shape != CursorShape::Hidden && cursorLine >= 0 &&
                   VideoCursor.Column >= 1 && VideoCursor.Column <= ScreenCols;
    if (visible) move(cursorLine, VideoCursor.Column - 1);
    CursorShape shape = visible ? VideoCursor.Shape : CursorShape::Hidden;
    SetCursorVisibility(shape);
    refresh();
    SendCursorShape(shape);
}

void TerminalResized() {
    if (!Screen) return;
    struct winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
    clearok(curscr, TRUE);
    ShownValid = false;
    TerminalPresent();
}

namespace {

// The character set is all the program takes from the locale. A locale
// named as UTF-8 is taken at its word: loading it would map its tables, the
// C library's conversion cache and the code that reads them, a tenth of the
// program's memory, for an answer the name already gives. Curses then keeps
// the C locale, which is all it needs: on UTF-8 the cells go out through our
// own writer, and curses writes only plain ASCII.
void TakeCharacterSet() {
    if (LocaleNameSaysUtf8(CharsetLocaleName())) {
        Utf8 = true;
        return;
    }
    std::setlocale(LC_CTYPE, "");
    Utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace

void KitInitScreenSide() {
    TakeCharacterSet();
    CheckTerminal();
}


bool KitDisplayIsMono() {
    if (MonoKnown) return MonoCached;
    MonoKnown = true;
    int colours = 0, pairs = 0;
    if (Screen || PrepareScreen()) {
        colours = tigetnum("colors");
        pairs = tigetnum("pairs");
    }
    // What the terminal can show; NO_COLOR only changes how the screen is drawn.
    MonoCached = ChooseColourDepth(colours, pairs, false) == ColourDepth::Mono;
    return MonoCached;
}

// The size may have changed while the screen waited.
static void TakeTerminalSize() {
    struct winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS))
        resize_term(ws.ws_row, ws.ws_col);
}

void KitEnterTextMode(bool mono) {
    if (Screen) return;
    CheckTerminal();  // passed at start; it returns only with the screen prepared
    Screen = PrepareScreen();
    Prepared = nullptr;
    set_term(Screen);
    sigaction(SIGTSTP, &CursesSuspend, nullptr);
    reset_prog_mode();
    TakeTerminalSize();
    Depth = ColourDepth::Mono;
    if (!mono && !NoColourRequested() && has_colors() && start_color() == OK)
        Depth = ChooseColourDepth(COLORS, COLOR_PAIRS, NoColourRequested());
    BuildAttributeTable();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    TerminalRawInput();
    def_prog_mode();
    ShapeCap = tigetstr("Ss");
    KnownShape = FindKnownShape();
    ShownShape = CursorShape::Normal;
    ShownValid = false;
    if (Utf8) {
        // Curses' start (the full-screen page, its modes) goes out with this;
        // the writer clears the screen itself.
        curs_set(1);
        WriterStart(Depth);
        WriterCursorKnown = WriterCursorShown = true;
    }
    TerminalPresent();
}

namespace {

// Without a separate full-screen page the picture stays on the user's screen.
bool HasAlternateScreen() { return IsUsableCap(tigetstr("smcup")); }

void SendSequence(const char* sequence) {
    if (!IsUsableCap(sequence)) return;
    putp(sequence);
    std::fflush(stdout);
}

// A line that follows the picture (^C, a runtime error) goes below it: where
// the picture reaches the last line, it moves up by one first. The cursor
// stays on the last line, where curses' end puts it too. Where the writer drew
// the picture, a curses refresh would clear it: curses has not seen it.
void MakeRoomBelowThePicture() {
    if (LINES > ScreenRows || TerminalTooSmall()) return;
    if (Utf8) {
        WriterMove(LINES - 1, 0);
        WriterFinish();
    } else {
        move(LINES - 1, 0);
        refresh();
    }
    const char* scrollUp = tigetstr("ind");
    SendSequence(IsUsableCap(scrollUp) ? scrollUp : "\n");
}

enum class Picture : uint8_t { Keep, Clear };

void LeaveScreen(Picture picture) {
    if (!Screen) return;
    bool ownPage = HasAlternateScreen();
    if (!ownPage && picture == Picture::Keep) MakeRoomBelowThePicture();
    curs_set(1);
    endwin();
    // The terminal's own cursor shape comes back with the user's screen.
    if (ShownShape != CursorShape::Normal) SendShapeSequence(ShapeSequence(CursorShape::Normal));
    // Cleared after endwin, so in the terminal's own colours, cursor top left.
    if (!ownPage && picture == Picture::Clear) SendSequence(tigetstr("clear"));
    delscreen(Screen);
    Screen = nullptr;
    std::fflush(stdout);
}

}  // namespace

void KitLeaveTextMode() { LeaveScreen(Picture::Keep); }

void KitClearScreen() { LeaveScreen(Picture::Clear); }

void KitBeep() {
#if defined(__linux__)
    // The console can sound the real tone; elsewhere the ioctl simply fails.
    int toneRequest = (ConsoleToneMs << 16) | (PitClock / ConsoleToneHz);
    if (ioctl(STDOUT_FILENO, KDMKTONE, toneRequest) == 0) return;
#endif
    if (Screen) {
        beep();
    } else {
        std::fputs("\a", stdout);
        std::fflush(stdout);
    }
}
