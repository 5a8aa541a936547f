#pragma once
// The text screen the program draws on: 80x25 cells of a code page 437
// character and a PC attribute byte, plus the text cursor. The program's
// logic writes here; the terminal layer presents it.
#include <cstdint>

constexpr int ScreenCols = 80;
constexpr int ScreenRows = 25;
// Row 23 stays blank: nothing is ever painted there, so a terminal of 24
// lines can leave it out and still show every other row.
constexpr int BlankRow = 23;

struct Cell {
    uint8_t Char;
    uint8_t Attr;
};

enum class CursorShape : uint8_t { Hidden, Insert, Overwrite, Normal };

struct CursorState {
    CursorShape Shape;
    int Column;  // 1-80
    int Row;     // 1-25
};

extern Cell VideoBuffer[ScreenRows * ScreenCols];
extern CursorState VideoCursor;

inline Cell& CellAt(int column, int row) {
    return VideoBuffer[(row - 1) * ScreenCols + (column - 1)];
}

// Every cell a space in the given attribute, cursor at the top-left.
void ClearVideoBuffer(uint8_t attr);
