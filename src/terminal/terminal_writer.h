#pragma once
// Everything the program shows goes out here: the 80x25 cells, the cursor,
// the bell and the terminal's own mode strings. It sends the fewest bytes we
// know how: one combined SGR per change of look, the shortest cursor move
// per gap, blanks that already look right left alone, one write per refresh.
// Every quirk of a terminal that changes the bytes (am/xenl, bce, ncv, the
// line-drawing set, no colours) is settled here, from the terminal
// description loaded with setupterm. Nothing here allocates.
#include <cstddef>
#include <cstdint>

#include "pc/video.h"
#include "terminal/colours.h"

struct WriterSetup {
    ColourDepth Depth;
    bool Utf8;          // glyphs as UTF-8; otherwise the line-drawing set and ASCII
    int Lines, Cols;    // the terminal's size
    const char* Term;   // its type's name, for the cursor shapes its entry lacks
};

// A picture to show: row r (1-25) goes to terminal line LineOf[r - 1], or
// nowhere when that is -1. The cursor rests at 0-based (CursorLine,
// CursorColumn), shown unless its shape is Hidden; a hidden one rests there
// too (screen readers follow it), or wherever the last write left it when
// CursorLine is -1.
struct WriterFrame {
    const Cell* Cells;  // ScreenRows x ScreenCols
    const int8_t* LineOf;
    CursorShape Shape;
    int CursorLine, CursorColumn;
};

// Where the bytes go; the default is the terminal (terminal_output.h).
using WriterSink = void (*)(const char* bytes, size_t count);
void WriterSetSink(WriterSink sink);

// Reads what it needs from the loaded terminal description. The terminal's
// screen then counts as unknown: the next frame clears it first.
void WriterStart(const WriterSetup& setup);
// The terminal's size, after a change or a stop: what it shows is then
// unknown, and the next frame clears it first.
void WriterResize(int lines, int cols);
// The terminal's size, as last given.
int WriterLines();
int WriterCols();

// Shows the frame, sending only what differs from what the terminal shows.
void WriterPresent(const WriterFrame& frame);
// A line of text alone on a cleared screen, cursor hidden (the "too small" note).
void WriterNote(const char* text);
// The cursor to the start of terminal line y, pen unchanged.
void WriterMoveToLine(int y);

// A capability string as it stands, delays removed (mode switches).
void WriterSend(const char* capability);
// The audible bell.
void WriterBell();
// The normal pen, the normal character set, the cursor visible in the
// terminal's own shape where the program changed it; then everything is sent.
void WriterRestore();
// Sends what is waiting.
void WriterFlush();
// What the terminal shows, its pen, character set and cursor are unknown (an
// end cut a frame short): the next frame and the restore send them in full.
void WriterForget();

// The line-drawing character of the VT100 set (the key of `acsc`) that
// stands for a code page 437 code, or 0 when it has none.
char AcsFor(uint8_t code);
