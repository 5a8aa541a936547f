#pragma once
// Sends changed cells to a UTF-8 terminal with the fewest bytes we know how:
// one combined SGR per change of look, the shortest cursor move per gap,
// blanks that already look right left alone. Capabilities come from the
// terminal description curses loaded; nothing here allocates.
#include <cstdint>

#include "terminal/colours.h"
#include "pc/video.h"

// Reads the capabilities once the terminal description is loaded.
void WriterStart(ColourDepth depth);
// Whether two cells look the same on the terminal (a blank's foreground is unseen).
bool WriterSameLook(const Cell& a, const Cell& b);
// Clears the whole terminal to the background most of `cells` (the 80x25
// buffer) shows, where the terminal erases in the current colour; afterwards
// WriterCleared tells which cells already look right.
void WriterClear(const Cell* cells);
bool WriterCleared(const Cell& cell);
// One cell at terminal line y, column x (0-based).
void WriterCell(int y, int x, const Cell& cell);
void WriterMove(int y, int x);
// Whether the cursor stands on (y, x) and the pen can write `cell`, a
// blank, for one byte: cheaper than moving over a short gap.
bool WriterCanFill(int y, int x, const Cell& cell);
// Sends what is waiting, so that curses may write next.
void WriterFlush();
// Normal attributes, everything sent; curses may write after this.
void WriterFinish();
