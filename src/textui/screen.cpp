/*
 * Puts text straight into the video buffer as character and attribute cells, pads or centres texts
 * to a width, and sets the cursor's shape and place in VideoCursor. No routine here moves the
 * cursor while writing.
 */
#include "textui/screen.h"

#include "pc/kit.h"
#include "pc/video.h"

bool MonoMode = false;

void WriteAt(std::string_view text, int column, int row, uint8_t attr) {
    // Rows and columns count from 1; on the 80-column screen, column 3 of row 2 is cell 82.
    int index = (row - 1) * ScreenCols + (column - 1);
    for (char c : text) {
        // Text running past the last cell is cut, and cells before the first are skipped, so a
        // negative start only loses its leading characters.
        if (index >= ScreenRows * ScreenCols) break;
        if (index >= 0) VideoBuffer[index] = Cell{static_cast<uint8_t>(c), attr};
        ++index;
    }
}

void DirectWrite(int column, int row, uint8_t attr, std::string_view text) {
    // Only the first ScreenCols characters are written, though from a later column these still
    // wrap onto the next row.
    WriteAt(Leading(text, ScreenCols), column, row, attr);
}

Text PadRight(std::string_view text, int width) {
    Text result(text);
    // A negative count appends nothing, so a longer text comes back whole.
    result.AppendRepeated(' ', width - result.Length);
    return result;
}

Text CenterText(std::string_view text, int width) {
    int length = static_cast<int>(text.size());
    if (length >= width) return Text(text);
    Text result;
    // Centring "ab" in 7 gives 2 spaces before and 3 after; the odd space goes to the right.
    result.AppendRepeated(' ', (width - length) / 2);
    result.Append(text);
    result.AppendRepeated(' ', width - result.Length);
    return result;
}

void ReadVideoMode() { MonoMode = KitDisplayIsMono(); }

void HideCursor() { VideoCursor.Shape = CursorShape::Hidden; }
void InsertCursor() { VideoCursor.Shape = CursorShape::Insert; }
void OverwriteCursor() { VideoCursor.Shape = CursorShape::Overwrite; }
void NormalCursor() { VideoCursor.Shape = CursorShape::Normal; }

void GotoXY(int column, int row) {
    VideoCursor.Column = column;
    VideoCursor.Row = row;
}
