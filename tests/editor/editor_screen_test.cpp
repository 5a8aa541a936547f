/*
 * Checks what the editor paints. The two start screens and two edited screens are compared with
 * golden files of text and attributes. The separate painters for background, preview, palette and
 * markers are each run on a screen set up by StartEditorState and then probed at single cells.
 */
#include <gtest/gtest.h>

#include "config/config_record.h"
#include "editor/editor_screen.h"
#include "editor_harness.h"
#include "pc/video.h"

namespace {

TEST(EditorScreen, ColourStartScreen) {
    StartEditorState(false);
    // An empty script draws the start screen and then runs dry. The text cursor stays hidden while
    // the menu shows.
    RunEditorScript({});
    EXPECT_TRUE(MatchesGolden("start_colour"));
    EXPECT_EQ(VideoCursor.Shape, CursorShape::Hidden);
}

TEST(EditorScreen, MonochromeStartScreen) {
    StartEditorState(true);
    RunEditorScript({});
    EXPECT_TRUE(MatchesGolden("start_mono"));
}

TEST(EditorScreen, AfterColourChangesOnItems2And6) {
    StartEditorState(false);
    RunEditorScript(Join({GoToItem(2), {ShiftExt(Scan::Right), ShiftExt(Scan::Down)},
                            GoToItem(6), {ShiftExt(Scan::Left), ShiftExt(Scan::Up)}}));
    EXPECT_TRUE(MatchesGolden("after_items_2_and_6"));
}

TEST(EditorScreen, AfterLoadingTheMonochromeSetFromTheMenu) {
    StartEditorState(false);
    RunEditorScript(Join({GoToItem(2), {ShiftExt(Scan::Right)}, GoToItem(7), {Key(13), Key('b')}}));
    EXPECT_TRUE(MatchesGolden("after_defaults_action"));
}

TEST(EditorScreen, BackgroundCoversThePreviewUntilItIsPaintedAgain) {
    StartEditorState(false);
    RunEditorScript({});
    // PaintBackground covers the preview area with the background colour and its pattern. Painting
    // the preview again restores the frame corner at 5,5 and the text at 8,6.
    PaintBackground();
    EXPECT_EQ(CellAt(5, 5).Attr, Config.BackgroundAttr);
    EXPECT_EQ(CellAt(8, 6).Char, 0xC4);  // (8 + 6) mod 7 = 0: a stroke
    PaintPreview();
    EXPECT_EQ(CellAt(5, 5).Char, 0xDA);
    EXPECT_EQ(CellAt(8, 6).Char, 'i');
}

TEST(EditorScreen, PaletteBlanksTheSampleAndMarkers) {
    StartEditorState(false);
    RunEditorScript({});
    PaintPalette();
    // After the palette repaint the sample is blank, the foreground marker on row 21 is gone, and
    // the background marker's cell in column 58 holds attribute 7.
    EXPECT_EQ(CellAt(62, 13).Char, ' ');
    EXPECT_EQ(CellAt(60 + EditorState.FgCursor, 21).Char, ' ');
    EXPECT_EQ(CellAt(58, 12 + EditorState.BgCursor).Attr, 7);
}

struct MarkerCase {
    int Fg, Bg;
    int FgColumn, BgRow;
};

TEST(EditorScreen, MarkersSitBesideTheirSwatchesAndEraseInAttribute9) {
    // The foreground marker sits at column 60 plus Fg on row 21. The background marker sits in
    // column 58 on row 12 plus Bg, yet Bg 12 lands on row 16, the same row as Bg 4.
    const MarkerCase cases[] = {{0, 0, 60, 12}, {15, 7, 75, 19}, {3, 12, 63, 16}};
    for (const MarkerCase& c : cases) {
        StartEditorState(false);
        EditorState.FgCursor = static_cast<int8_t>(c.Fg);
        EditorState.BgCursor = static_cast<int8_t>(c.Bg);
        // Passing true draws a marker. Passing false erases it with a space in attribute 9.
        PaintFgMarker(true);
        PaintBgMarker(true);
        EXPECT_EQ(CellAt(c.FgColumn, 21).Char, 0x1E);
        EXPECT_EQ(CellAt(58, c.BgRow).Char, 0x10);
        PaintBgMarker(false);
        EXPECT_EQ(CellAt(58, c.BgRow).Char, ' ');
        EXPECT_EQ(CellAt(58, c.BgRow).Attr, 9);
    }
}

}  // namespace
