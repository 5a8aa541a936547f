// What the terminal shows: its description, its size, the cell buffer laid
// out on its lines and presented through the writer, the "too small" note
// and the bell.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/kd.h>
#endif

#include "host/quote.h"
#include "pc/exit_codes.h"
#include "pc/kit.h"
#include "pc/video.h"
#include "terminal/colours.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_screen.h"
#include "terminal/terminal_writer.h"
#include "terminal/terminfo.h"

namespace {

constexpr int MinRows = 24;
constexpr size_t MaxTypeShown = 100;  // bytes of a terminal type's name a refusal shows
constexpr int ConsoleToneHz = 100, ConsoleToneMs = 50, PitClock = 1193180;

// The terminal's size is the writer's; the character set is the locale's.
struct ScreenState {
    bool Loaded = false;
    bool Active = false;
    bool NoteShown = false;
    int8_t LineOf[ScreenRows];
};
ScreenState S;

struct TerminalSize {
    int Lines, Cols;
};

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
TerminalSize TakeSize() {
    struct winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) return {ws.ws_row, ws.ws_col};
    TerminalSize size{PositiveNumber(std::getenv("LINES")), PositiveNumber(std::getenv("COLUMNS"))};
    if (size.Lines == 0) size.Lines = TerminfoNumber("lines") > 0 ? TerminfoNumber("lines") : ScreenRows;
    if (size.Cols == 0) size.Cols = TerminfoNumber("cols") > 0 ? TerminfoNumber("cols") : ScreenCols;
    return size;
}

// Screen row 1-25 to terminal line; on 24 lines the empty row 23 is left out.
void MapRows(int lines) {
    for (int row = 1; row <= ScreenRows; ++row) {
        int line = row - 1;
        if (lines <= MinRows) line = row == BlankRow ? -1 : row < BlankRow ? row - 1 : row - 2;
        S.LineOf[row - 1] = static_cast<int8_t>(line);
    }
}

void PresentTooSmall() {
    if (S.NoteShown) return;
    char note[96];
    std::snprintf(note, sizeof note, "Please make the terminal at least 80x24 (it is %dx%d).", WriterCols(), WriterLines());
    WriterNote(note);
    S.NoteShown = true;
}

// Ends the program before anything was shown or waited for.
[[noreturn]] void Refuse(const char* problem) {
    std::fprintf(stderr, "qvconfig: %s; set TERM to the terminal's type, such as xterm-256color\n", problem);
    std::exit(ExitNoTerminal);
}

// The character set is all the program takes from the locale. A locale
// named as UTF-8 is taken at its word: loading it would map its tables, the
// C library's conversion cache and the code that reads them, a tenth of the
// program's memory, for an answer the name already gives. The names the
// program prints are quoted for the same set.
void TakeCharacterSet() { LocaleCharset(); }

// A refusal that names the terminal type: the name quoted, so that none of
// its bytes reaches the terminal as they are; a plain one in single quotes.
[[noreturn]] void RefuseType(const char* before, const char* term, const char* after) {
    char quoted[4 * MaxTypeShown + 3];
    QuoteName(std::string_view(term, strnlen(term, MaxTypeShown)), LocaleCharset(), quoted, sizeof quoted);
    const char* mark = quoted[0] == '"' ? "" : "'";
    char problem[sizeof quoted + 64];
    std::snprintf(problem, sizeof problem, "%s%s%s%s%s", before, mark, quoted, mark, after);
    Refuse(problem);
}

// Refused before anything waits for a key: a terminal the screen cannot be
// placed on. The description read here is the one the screen keeps.
void LoadDescription() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("qvconfig: needs a terminal\n", stderr);
        std::exit(ExitNoTerminal);
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term) Refuse("TERM is not set");
    TerminfoLoad loaded = LoadTerminfo(term, STDOUT_FILENO);
    if (loaded == TerminfoLoad::Unknown) RefuseType("unknown terminal type ", term, "");
    // A hardcopy terminal is known, but has no screen; nor has one whose
    // cursor address cannot be filled in with numbers.
    if (loaded == TerminfoLoad::Hardcopy || !TerminfoNumericString("cup"))
        RefuseType("the terminal type ", term, " cannot move the cursor");
    S.Loaded = true;
}

}  // namespace

void TerminalLoad() {
    TakeCharacterSet();
    LoadDescription();
}

bool TerminalScreenActive() { return S.Active; }
bool TerminalUtf8() { return LocaleCharset().Utf8; }
bool TerminalRawC1() { return LocaleCharset().RawC1; }

const char* TerminalString(const char* name) { return S.Loaded ? TerminfoString(name) : nullptr; }

const char* TerminalBackspaceKey() { return TerminalString("kbs"); }

bool TerminalTooSmall() { return S.Active && (WriterLines() < MinRows || WriterCols() < ScreenCols); }

void TerminalPresent() {
    if (!S.Active) return;
    if (TerminalTooSmall()) {
        PresentTooSmall();
        return;
    }
    S.NoteShown = false;
    const CursorState& c = VideoCursor;
    bool placed = c.Row >= 1 && c.Row <= ScreenRows && S.LineOf[c.Row - 1] >= 0 && c.Column >= 1 &&
                  c.Column <= ScreenCols;
    WriterFrame frame{VideoBuffer, S.LineOf, placed ? c.Shape : CursorShape::Hidden,
                      placed ? S.LineOf[c.Row - 1] : -1, c.Column - 1};
    WriterPresent(frame);
}

void TerminalResized() {
    if (!S.Active) return;
    TerminalSize size = TakeSize();
    MapRows(size.Lines);
    WriterResize(size.Lines, size.Cols);
    S.NoteShown = false;
    TerminalPresent();
}

bool KitDisplayIsMono() {
    int colours = S.Loaded ? TerminfoNumber("colors") : 0;
    int pairs = S.Loaded ? TerminfoNumber("pairs") : 0;
    // What the terminal can show; NO_COLOR only changes how the screen is drawn.
    return ChooseColourDepth(colours, pairs, false) == ColourDepth::Mono;
}

void ScreenOpen(bool mono) {
    ColourDepth depth = ColourDepth::Mono;
    if (!mono && !NoColourRequested()) {
        depth = ChooseColourDepth(TerminfoNumber("colors"), TerminfoNumber("pairs"), false);
        depth = WithEnvironment(depth, EnvironmentSaysManyColours([](const char* name) -> const char* {
                                    return std::getenv(name);
                                }));
    }
    TerminalSize size = TakeSize();
    MapRows(size.Lines);
    WriterStart(WriterSetup{depth, LocaleCharset().Utf8, size.Lines, size.Cols, std::getenv("TERM")});
    S.NoteShown = false;
    S.Active = true;
}

// A line that follows the picture (^C, a runtime error) goes below it: where
// the picture reaches the last line, it moves up by one first. The cursor
// stays on the line below the picture.
void ScreenShowLast() {
    if (!S.Active) return;
    TerminalPresent();
    if (TerminalTooSmall()) return;
    if (WriterLines() > ScreenRows) {
        WriterMoveToLine(ScreenRows);
        return;
    }
    WriterMoveToLine(WriterLines() - 1);
    const char* scrollUp = TerminalString("ind");
    WriterSend(scrollUp ? scrollUp : "\n");
}

void ScreenClose() { S.Active = false; }

void KitBeep() {
    if (!ToneWanted()) return;
#if defined(__linux__)
    // The console can sound the real tone; elsewhere the ioctl simply fails.
    int toneRequest = (ConsoleToneMs << 16) | (PitClock / ConsoleToneHz);
    if (ioctl(STDOUT_FILENO, KDMKTONE, toneRequest) == 0) return;
#endif
    if (S.Loaded) {
        WriterBell();
    } else {
        std::fputs("\a", stdout);
        std::fflush(stdout);
    }
}
