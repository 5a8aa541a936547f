// What the terminal shows: its description, its size, the cell buffer laid
// out on its lines and presented through the writer, the "too small" note
// and the bell.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/kd.h>
#endif

#include "pc/kit.h"
#include "pc/video.h"
#include "terminal/charset.h"
#include "terminal/colours.h"
#include "terminal/terminal.h"
#include "terminal/terminal_writer.h"
#include "terminal/terminfo.h"

namespace {

constexpr int MinRows = 24;
constexpr int SkippedRowOn24 = 23;  // never painted, so the status line fits
constexpr int ConsoleToneHz = 100, ConsoleToneMs = 50, PitClock = 1193180;

bool Loaded = false;
bool Active = false;
bool Utf8 = false;
bool RawC1 = false;  // the bytes 0x80-0x9F are 8-bit controls
bool NoteShown = false;
bool MonoKnown = false, MonoCached = false;
int Lines = 0, Cols = 0;
int8_t LineOf[ScreenRows];

bool NoColourRequested() {
    const char* v = std::getenv("NO_COLOR");
    return v != nullptr && *v != '\0';
}

int PositiveNumber(const char* text) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    return *end == '\0' && n > 0 && n < 10000 ? static_cast<int>(n) : 0;
}

// The kernel's idea of the size first; the environment and the description
// only where it has none.
void TakeSize() {
    struct winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        Lines = ws.ws_row;
        Cols = ws.ws_col;
        return;
    }
    Lines = PositiveNumber(std::getenv("LINES"));
    Cols = PositiveNumber(std::getenv("COLUMNS"));
    if (Lines == 0) Lines = TerminfoNumber("lines") > 0 ? TerminfoNumber("lines") : ScreenRows;
    if (Cols == 0) Cols = TerminfoNumber("cols") > 0 ? TerminfoNumber("cols") : ScreenCols;
}

// Screen row 1-25 to terminal line; on 24 lines the empty row 23 is left out.
void MapRows() {
    for (int row = 1; row <= ScreenRows; ++row) {
        int line = row - 1;
        if (Lines <= MinRows) line = row == SkippedRowOn24 ? -1 : row < SkippedRowOn24 ? row - 1 : row - 2;
        LineOf[row - 1] = static_cast<int8_t>(line);
    }
}

void PresentTooSmall() {
    if (NoteShown) return;
    char note[96];
    std::snprintf(note, sizeof note, "Please make the terminal at least 80x24 (it is %dx%d).", Cols, Lines);
    WriterNote(note);
    NoteShown = true;
}

// Ends the program before anything was shown or waited for.
[[noreturn]] void Refuse(const char* problem) {
    std::fprintf(stderr, "qvconfig: %s; set TERM to the terminal's type, such as xterm-256color\n", problem);
    std::exit(1);
}

// The character set is all the program takes from the locale. A locale
// named as UTF-8 is taken at its word: loading it would map its tables, the
// C library's conversion cache and the code that reads them, a tenth of the
// program's memory, for an answer the name already gives.
void TakeCharacterSet() {
    if (LocaleNameSaysUtf8(CharsetLocaleName())) {
        Utf8 = true;
        return;
    }
    std::setlocale(LC_CTYPE, "");
    Utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    RawC1 = !Utf8 && CharsetHasC1Controls(nl_langinfo(CODESET));
}

// Refused before anything waits for a key: a terminal the screen cannot be
// placed on. The description read here is the one the screen keeps.
void LoadDescription() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("qvconfig: needs a terminal\n", stderr);
        std::exit(1);
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term) Refuse("TERM is not set");
    char problem[160];
    TerminfoLoad loaded = LoadTerminfo(term, STDOUT_FILENO);
    if (loaded == TerminfoLoad::Unknown) {
        std::snprintf(problem, sizeof problem, "unknown terminal type '%.100s'", term);
        Refuse(problem);
    }
    // A hardcopy terminal is known, but has no screen.
    if (loaded == TerminfoLoad::Hardcopy || !TerminfoString("cup")) {
        std::snprintf(problem, sizeof problem, "the terminal type '%.100s' cannot move the cursor", term);
        Refuse(problem);
    }
    Loaded = true;
}

}  // namespace

void TerminalLoad() {
    TakeCharacterSet();
    LoadDescription();
}

bool TerminalScreenActive() { return Active; }
bool TerminalUtf8() { return Utf8; }
bool TerminalRawC1() { return RawC1; }

const char* TerminalString(const char* name) { return Loaded ? TerminfoString(name) : nullptr; }

const char* TerminalBackspaceKey() { return TerminalString("kbs"); }

bool TerminalHasAlternateScreen() { return TerminalString("smcup") != nullptr; }

bool TerminalTooSmall() { return Active && (Lines < MinRows || Cols < ScreenCols); }

void TerminalPresent() {
    if (!Active) return;
    if (TerminalTooSmall()) {
        PresentTooSmall();
        return;
    }
    NoteShown = false;
    const CursorState& c = VideoCursor;
    bool visible = c.Shape != CursorShape::Hidden && c.Row >= 1 && c.Row <= ScreenRows && LineOf[c.Row - 1] >= 0 &&
                   c.Column >= 1 && c.Column <= ScreenCols;
    WriterFrame frame{VideoBuffer, LineOf, visible ? c.Shape : CursorShape::Hidden,
                      visible ? LineOf[c.Row - 1] : 0, c.Column - 1};
    WriterPresent(frame);
}

void TerminalResized() {
    if (!Active) return;
    TakeSize();
    MapRows();
    WriterResize(Lines, Cols);
    NoteShown = false;
    TerminalPresent();
}

bool KitDisplayIsMono() {
    if (MonoKnown) return MonoCached;
    MonoKnown = true;
    int colours = Loaded ? TerminfoNumber("colors") : 0;
    int pairs = Loaded ? TerminfoNumber("pairs") : 0;
    // What the terminal can show; NO_COLOR only changes how the screen is drawn.
    MonoCached = ChooseColourDepth(colours, pairs, false) == ColourDepth::Mono;
    return MonoCached;
}

void ScreenOpen(bool mono) {
    ColourDepth depth = ColourDepth::Mono;
    if (!mono && !NoColourRequested()) depth = ChooseColourDepth(TerminfoNumber("colors"), TerminfoNumber("pairs"), false);
    TakeSize();
    MapRows();
    WriterStart(WriterSetup{depth, Utf8, Lines, Cols, std::getenv("TERM")});
    NoteShown = false;
    Active = true;
}

// A line that follows the picture (^C, a runtime error) goes below it: where
// the picture reaches the last line, it moves up by one first. The cursor
// stays on the last line.
void ScreenShowLast() {
    if (!Active) return;
    TerminalPresent();
    if (Lines > ScreenRows || TerminalTooSmall()) return;
    WriterMoveToLine(Lines - 1);
    const char* scrollUp = TerminalString("ind");
    WriterSend(scrollUp ? scrollUp : "\n");
}

void ScreenClose() { Active = false; }

void KitBeep() {
#if defined(__linux__)
    // The console can sound the real tone; elsewhere the ioctl simply fails.
    int toneRequest = (ConsoleToneMs << 16) | (PitClock / ConsoleToneHz);
    if (ioctl(STDOUT_FILENO, KDMKTONE, toneRequest) == 0) return;
#endif
    if (Loaded) {
        WriterBell();
    } else {
        std::fputs("\a", stdout);
        std::fflush(stdout);
    }
}
