/*
 * Draws the editor's whole text screen from the colour bytes in Config and from EditorState: a
 * title bar, a striped background and a two-line preview box on the upper rows, then below them
 * the menu box, help text and a palette box holding swatches, a sample text and two markers. Each
 * Paint function writes fixed cells through WriteAt, so one area can be repainted alone after a
 * colour or cursor change. Where areas overlap, the later painter wins, which is why PaintAll
 * keeps its order and hides the cursor last.
 */
#include "editor/editor_screen.h"

#include "config/config_record.h"
#include "textui/screen.h"

// CurrentItem counts from 1, so the editor opens on the first menu item; both palette cursors
// start at 0.
EditorStateRecord EditorState{1, 0, 0};

// Follows the item's pointer-to-member into Config; only colour items carry a Slot (the others' is
// null), so callers pass a 1-based colour item.
uint8_t& ItemColour(int item) { return Config.*ItemAt(item).Slot; }

const std::string_view MakerNotice = "Configuration Editor";
static_assert(std::string_view("Configuration Editor").size() <= 32);

namespace {

constexpr char TopLeft = '\xDA', TopRight = '\xBF', BottomLeft = '\xC0', BottomRight = '\xD9';
constexpr char Horizontal = '\xC4', Vertical = '\xB3';
constexpr char StatusBox = '\xFE', Swatch = '\xDB', FgMarker = '\x1E', BgMarker = '\x10';
constexpr uint8_t PlainAttr = 7, MarkerAttr = 9;

// The palette box spans columns 57-76 and rows 11-22; the eight background swatches stand in
// column 59 from row 12, the sixteen foreground swatches run along row 20 from column 60, and each
// marker sits one column left or one row below.
constexpr int PaletteTop = 11, PaletteBottom = 22, PaletteLeft = 57, PaletteRight = 76;
constexpr int BgSwatchColumn = 59, BgSwatchTop = 12, FgSwatchRow = 20, FgSwatchLeft = 60;
constexpr int FgMarkerRow = 21, BgMarkerColumn = 58;
constexpr int BgSwatchCount = 8;

constexpr std::string_view HelpLines[10] = {
    "Use the  arrow keys to", "select which  color to", "change  in   the  left",
    "window.    Then    use", "Shift + arrow  key  to", "edit  the color in the",
    "right   window.   When", "done, choose Quit with", "Save  to  save,   Quit",
    "without save to abort.",
};

constexpr std::string_view SampleLines[6] = {
    "This is some", "sample  text", "showing  how", "the   colors", "that you are", "picking look",
};

void WriteChar(char c, int column, int row, uint8_t attr) {
    WriteAt(std::string_view(&c, 1), column, row, attr);
}

void HorizontalLine(int from, int to, int row, uint8_t attr) {
    Text line;
    // Both ends count: BoxEdges(5, 76, ...) draws from 6 to 75, which is 70 cells.
    line.AppendRepeated(Horizontal, to - from + 1);
    WriteAt(line, from, row, attr);
}

// Corners on `top` and `bottom` with lines between; the sides are the caller's.
void BoxEdges(int left, int right, int top, int bottom, uint8_t attr) {
    WriteChar(TopLeft, left, top, attr);
    WriteChar(TopRight, right, top, attr);
    HorizontalLine(left + 1, right - 1, top, attr);
    WriteChar(BottomLeft, left, bottom, attr);
    WriteChar(BottomRight, right, bottom, attr);
    HorizontalLine(left + 1, right - 1, bottom, attr);
}

// The row of `width` cells with a side line at each end and blanks between.
Text SidedRow(int width) {
    Text row;
    row.AppendRepeated(Vertical, 1);
    row.AppendRepeated(' ', width - 2);
    row.AppendRepeated(Vertical, 1);
    return row;
}

// Where the background marker goes: a colour loaded with the blink bit has a
// background cursor of 8-15, shown beside its background without the blink.
int BgMarkerRow() { return BgSwatchTop + (EditorState.BgCursor & (BgSwatchCount - 1)); }

}  // namespace

void PaintTitleBar() {
    // Blanks the whole row in the text colour first; the boxes and texts then overwrite parts of
    // it.
    WriteAt(CenterText("", ScreenCols), 1, 1, Config.StatusTextAttr);
    for (int column : StatusBoxColumns) WriteChar(StatusBox, column, 1, Config.StatusBoxAttr);
    WriteAt("Quorvelladine 2.00", 5, 1, Config.StatusTextAttr);
    WriteAt("Tagline Selector", 26, 1, Config.StatusTextAttr);
    WriteAt(MakerNotice, 45, 1, Config.StatusTextAttr);
}

void PaintBackground() {
    // (column + row) % 7 <= 2 marks three of every seven cells, and the run moves one column left
    // per row: row 2 draws columns 5-7, row 3 columns 4-6.
    for (int row = 2; row <= 8; ++row) {
        Text line;
        for (int column = 1; column <= ScreenCols; ++column)
            line.AppendRepeated((column + row) % 7 <= 2 ? Horizontal : ' ', 1);
        WriteAt(line, 1, row, Config.BackgroundAttr);
    }
}

void PaintPreview() {
    // The box covers columns 5-76 on rows 5-8; each text is padded to 70 at column 6, so it fills
    // exactly the cells between the side lines.
    BoxEdges(5, 76, 5, 8, Config.FrameAttr);
    WriteAt(SidedRow(72), 5, 6, Config.FrameAttr);
    WriteAt(SidedRow(72), 5, 7, Config.FrameAttr);
    WriteAt(PadRight("This is a unselected Tagline", 70), 6, 6, Config.UnselectedAttr);
    WriteAt(PadRight("This is a selected Tagline", 70), 6, 7, Config.SelectedAttr);
}

void PaintMenuBox() {
    // Only the edges are drawn; the inside rows 11 to MenuBottom - 1 are left for PaintMenuItems
    // to fill.
    BoxEdges(MenuLeft, MenuRight, MenuTop, MenuBottom, Config.FrameAttr);
    for (int row = MenuTop + 1; row < MenuBottom; ++row) {
        WriteChar(Vertical, MenuLeft, row, Config.FrameAttr);
        WriteChar(Vertical, MenuRight, row, Config.FrameAttr);
    }
}

void PaintHelp() {
    for (int i = 0; i < 10; ++i) WriteAt(HelpLines[i], HelpColumn, HelpTop + i, PlainAttr);
}

void PaintPalette() {
    BoxEdges(PaletteLeft, PaletteRight, PaletteTop, PaletteBottom, PlainAttr);
    for (int row = PaletteTop + 1; row < PaletteBottom; ++row)
        WriteAt(SidedRow(PaletteRight - PaletteLeft + 1), PaletteLeft, row, PlainAttr);
    for (int c = 0; c < BgSwatchCount; ++c)
        WriteChar(Swatch, BgSwatchColumn, BgSwatchTop + c, static_cast<uint8_t>(c));
    // The corner sits at the foot of the swatch column, where the foreground row begins one column
    // to its right.
    WriteChar(BottomLeft, BgSwatchColumn, FgSwatchRow, PlainAttr);
    for (int c = 0; c < 16; ++c) WriteChar(Swatch, FgSwatchLeft + c, FgSwatchRow, static_cast<uint8_t>(c));
}

void PaintMenuItems() {
    for (int i = 1; i <= ItemCount; ++i) {
        Text item(" ");
        // A leading space plus 23 padded characters (MenuRight - MenuTextColumn - 1) fill columns
        // 6-29, just inside the sides at 5 and 30.
        item.Append(PadRight(ItemTexts[i - 1], MenuRight - MenuTextColumn - 1));
        // Compared with the 1-based CurrentItem, so only the chosen item takes the selected
        // colour.
        uint8_t attr = i == EditorState.CurrentItem ? Config.SelectedAttr : Config.UnselectedAttr;
        WriteAt(item, MenuTextColumn, MenuTop + i, attr);
    }
}

void PaintSample(uint8_t attr) {
    // Six rows from 13 at column 62 lie inside the palette box, so this must follow PaintPalette
    // or its row fill erases them.
    for (int i = 0; i < 6; ++i) WriteAt(SampleLines[i], SampleColumn, SampleTop + i, attr);
}

void PaintFgMarker(bool show) {
    // Only the low four bits pick the column, 60-75; calling with false writes a blank to erase
    // the marker before the cursor moves.
    WriteChar(show ? FgMarker : ' ', FgSwatchLeft + (EditorState.FgCursor & 15), FgMarkerRow, MarkerAttr);
}

void PaintBgMarker(bool show) {
    // Same erase-or-draw use as the foreground marker, in column 58 beside the swatch column.
    WriteChar(show ? BgMarker : ' ', BgMarkerColumn, BgMarkerRow(), MarkerAttr);
}

void PaintAll() {
    PaintTitleBar();
    PaintBackground();
    PaintPreview();
    PaintMenuBox();
    PaintHelp();
    PaintPalette();
    PaintMenuItems();
    // The sample shows the frame's colour, item 1's, the item EditorState starts on.
    PaintSample(Config.FrameAttr);
    // The markers come after PaintPalette, because its row fill blanks their cells.
    PaintFgMarker(true);
    PaintBgMarker(true);
    HideCursor();
}
