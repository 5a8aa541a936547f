/*
 * Holds the screen's cells and cursor, and can reset both to blank.
 */
#include "pc/video.h"

Cell VideoBuffer[ScreenRows * ScreenCols];
CursorState VideoCursor{CursorShape::Normal, 1, 1};

void ClearVideoBuffer(uint8_t attr) {
    for (Cell& c : VideoBuffer) c = Cell{' ', attr};
    VideoCursor.Column = 1;
    VideoCursor.Row = 1;
}
