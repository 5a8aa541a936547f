/*
 * Tests the screen-writing helpers against the video buffer: WriteAt, DirectWrite, PadRight and
 * CenterText. Each fixture test starts from a buffer cleared to attribute 7, so any cell a write
 * did not touch still shows 7. RowText reads one row's characters so the tests can compare
 * substrings.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/video.h"
#include "textui/screen.h"

namespace {

// Columns start at 1, so substr index 9 is screen column 10.
std::string RowText(int row) {
    std::string s;
    for (int c = 1; c <= ScreenCols; ++c) s += static_cast<char>(CellAt(c, row).Char);
    return s;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { ClearVideoBuffer(7); }
};

TEST_F(ScreenTest, WriteAtStoresTheTextInOneAttributeAndLeavesTheCursor) {
    GotoXY(3, 4);
    WriteAt("Hello", 10, 2, 0x1E);
    EXPECT_EQ(RowText(2).substr(9, 5), "Hello");
    EXPECT_EQ(CellAt(10, 2).Attr, 0x1E);
    EXPECT_EQ(CellAt(15, 2).Attr, 7);
    EXPECT_EQ(VideoCursor.Column, 3);
    EXPECT_EQ(VideoCursor.Row, 4);
}

// From column 75 only six characters fit, columns 75 to 80. The other four go on the next row, but
// on row 25 they are dropped.
TEST_F(ScreenTest, WriteAtWrapsToTheNextRowAndDropsWhatFallsOffTheScreen) {
    WriteAt("0123456789", 75, 3, 0x70);
    EXPECT_EQ(RowText(3).substr(74), "012345");
    EXPECT_EQ(RowText(4).substr(0, 4), "6789");
    EXPECT_EQ(CellAt(5, 4).Attr, 7);

    WriteAt("ABCDEFGHIJ", 75, 25, 0x70);
    EXPECT_EQ(RowText(25).substr(74), "ABCDEF");
    EXPECT_EQ(RowText(1).substr(0, 4), "    ");  // nothing wraps round to the top
}

TEST_F(ScreenTest, WriteAtOfAnEmptyTextChangesNothing) {
    Cell before = CellAt(1, 1);
    WriteAt("", 1, 1, 0x4F);
    EXPECT_EQ(CellAt(1, 1).Attr, before.Attr);
}

// Of the 100 characters, only 80 fill row 10, and row 11 stays blank.
TEST_F(ScreenTest, DirectWriteWritesOnlyTheFirst80Characters) {
    std::string text(100, 'x');
    DirectWrite(1, 10, 0x0F, text);
    EXPECT_EQ(RowText(10), std::string(80, 'x'));
    EXPECT_EQ(RowText(11), std::string(80, ' '));
}

struct LayoutCase {
    bool Center;
    std::string Text;
    int Width;
    std::string Expected;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// CenterText puts any odd extra space on the right, so "ab" in width 5 gives one space before and
// two after. A text longer than the width is returned whole.
TEST_P(LayoutTest, PadsAndCentresButNeverCuts) {
    const LayoutCase& c = GetParam();
    Text result = c.Center ? CenterText(c.Text, c.Width) : PadRight(c.Text, c.Width);
    EXPECT_EQ(std::string(result.View()), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutTest, ::testing::Values(
    LayoutCase{false, "", 80, std::string(80, ' ')},
    LayoutCase{false, std::string(90, 'a'), 80, std::string(90, 'a')},
    LayoutCase{false, "ab", 5, "ab   "},
    LayoutCase{true, "", 70, std::string(70, ' ')},
    LayoutCase{true, "ab", 5, " ab  "},
    LayoutCase{true, "abcde", 5, "abcde"},
    LayoutCase{true, "abcdef", 5, "abcdef"}));

}  // namespace
