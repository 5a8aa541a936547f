/*
 * Tests the one-line field editor by feeding it scripted keys and checking the text it leaves,
 * where the cursor stands, the key code it ends with and how many beeps it makes. The small text
 * helpers are also tested here. Edit builds every run: it resets the kit, clears the screen,
 * queues the keys, sets the global InsertMode and calls EditLine on a field at FieldColumn,
 * FieldRow. InsertMode stays set after an edit ends, and the Ins test depends on that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/video.h"
#include "scripted_kit.h"
#include "textui/keyboard.h"
#include "textui/line_editor.h"

namespace {

// The field's leftmost screen column and its row. Cursor results are counted from FieldColumn,
// starting at 1.
constexpr int FieldColumn = 16, FieldRow = 25;

struct EditOutcome {
    std::string Text;
    int Cursor;  // field column where the cursor last stood
    // The global KeyCode as EditLine left it. Enter gives 13, Esc gives 299 and an extended key
    // that ends the edit gives 300 plus its scan code.
    int KeyCode;
    int Beeps;
};

// The cursor is turned into a field column, counting from 1. If the editor leaves
// VideoCursor.Column at 18, then 18 - 16 + 1 = 3. An empty allowed string is passed straight
// through to EditLine.
EditOutcome Edit(const std::string& start, int capacity, uint8_t insertMode, std::vector<ScriptKey> keys,
                 std::string_view allowed = "") {
    ResetKit();
    ClearVideoBuffer(7);
    // Empties the key script first, so no key left over from an earlier edit can reach this one.
    ScriptKeys({});
    for (const ScriptKey& k : keys) ScriptAppend({k});
    // Set before EditLine runs, because the editor reads this global and may change it.
    InsertMode = insertMode;
    Text text(start);
    EditLine(FieldColumn, FieldRow, capacity, allowed, text, 0x1E);
    return {std::string(text.View()), VideoCursor.Column - FieldColumn + 1, KeyCode, BeepCount()};
}

const ScriptKey Enter = Key(13);

// One table row. Insert is the InsertMode value to start with. Cursor is the expected field
// column, counting from 1.
struct EditCase {
    const char* Name;
    std::string Start;
    int Capacity;
    uint8_t Insert;
    std::vector<ScriptKey> Keys;
    std::string Text;
    int Cursor;
    int Beeps;
};

class EditLineTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditLineTest, KeysChangeTextAndCursorAsSpecified) {
    const EditCase& c = GetParam();
    // Enter is always added at the end. The KeyCode check of 13 then shows that none of the case's
    // own keys ended the edit early.
    EditOutcome out = Edit(c.Start, c.Capacity, c.Insert, Join({c.Keys, {Enter}}));
    EXPECT_EQ(out.Text, c.Text);
    EXPECT_EQ(out.Cursor, c.Cursor);
    EXPECT_EQ(out.Beeps, c.Beeps);
    EXPECT_EQ(out.KeyCode, 13);
}

const ScriptKey End = Ext(Scan::End), Home = Ext(Scan::Home), Right = Ext(Scan::Right), Left = Ext(Scan::Left);
const ScriptKey CtrlLeft = Ext(Scan::CtrlLeft), CtrlRight = Ext(Scan::CtrlRight);

// Most cases use a 13-column field, so a 13-letter start text fills it. In TabInsertsFiveSpaces,
// Tab at column 1 adds five spaces, 'x' goes in at column 6 and the cursor ends at 7. Each test is
// named by its case's Name.
INSTANTIATE_TEST_SUITE_P(Keys, EditLineTest, ::testing::Values(
    EditCase{"TypingInserts", "", 13, 1, {Key('a'), Key('b')}, "ab", 3, 0},
    EditCase{"CharacterOutsideAllowedBeeps", "", 13, 1, {Key(7), Key(200)}, "", 1, 2},
    // 255 is what the key reader gives for a character the PC cannot type
    EditCase{"CharacterThePcCannotTypeBeepsOnceEach", "ab", 13, 1, {Key(255), Key(255), Key(16), Key(255)}, "ab", 1, 3},
    EditCase{"EndAfterThreeLetterWord", "abc", 13, 1, {End}, "abc", 4, 0},
    EditCase{"EndIgnoresTrailingSpaces", "abc  ", 13, 1, {End}, "abc  ", 4, 0},
    EditCase{"EndOnLetterSpaceLetterSpace", "a b ", 13, 1, {End}, "a b ", 4, 0},
    EditCase{"EndOnSpacesOnly", "   ", 13, 1, {Right, End}, "   ", 1, 0},
    EditCase{"EndOnFullField", "abcdefghijklm", 13, 1, {End}, "abcdefghijklm", 13, 0},
    EditCase{"WordLeftFromEnd", "abc def ghijk", 20, 1, Join({Repeat(Right, 13), {CtrlLeft}}), "abc def ghijk", 9, 0},
    EditCase{"WordLeftThrice", "abc def ghijk", 20, 1, Join({Repeat(Right, 13), Repeat(CtrlLeft, 3)}), "abc def ghijk", 1, 0},
    EditCase{"WordRightOnce", "abc def ghijk", 20, 1, {CtrlRight}, "abc def ghijk", 5, 0},
    EditCase{"WordRightToEnd", "abc def ghijk", 20, 1, Repeat(CtrlRight, 3), "abc def ghijk", 14, 0},
    EditCase{"WordRightFromSpace", "abc def ghijk", 20, 1, Join({Repeat(Right, 3), {CtrlRight}}), "abc def ghijk", 9, 0},
    EditCase{"WordRightStopsOnLastColumn", "abc ghijklmno", 13, 1, Join({Repeat(Right, 4), {CtrlRight}}), "abc ghijklmno", 13, 0},
    EditCase{"CtrlLeftAtColumnOneIsSilent", "abc", 13, 1, {CtrlLeft}, "abc", 1, 0},
    EditCase{"LeftAtColumnOneBeeps", "abc", 13, 1, {Left}, "abc", 1, 1},
    EditCase{"RightOnLastColumnBeeps", "abcdefghijklm", 13, 1, Join({Repeat(Right, 12), {Right}}), "abcdefghijklm", 13, 1},
    EditCase{"RightAfterShortTextIsSilent", "ab", 13, 1, Repeat(Right, 4), "ab", 3, 0},
    EditCase{"BackspaceAtColumnOneBeeps", "abc", 13, 1, {Key(8)}, "abc", 1, 1},
    EditCase{"BackspaceDeletesLeft", "abc", 13, 1, {Right, Right, Key(8)}, "ac", 2, 0},
    EditCase{"BackspaceInOneColumnField", "x", 1, 1, {Key(8)}, "", 1, 0},
    EditCase{"DelAfterEndBeeps", "ab", 13, 1, {End, Ext(Scan::Del)}, "ab", 3, 1},
    EditCase{"DelUnderCursor", "abc", 13, 1, {Ext(Scan::Del)}, "bc", 1, 0},
    EditCase{"CtrlBackspaceEmpties", "abc", 13, 1, {End, Key(127)}, "", 1, 0},
    EditCase{"InsertIntoFullFieldBeepsButMoves", "abcdefghijklm", 13, 1, Join({Repeat(Right, 4), {Key('x')}}), "abcdefghijklm", 6, 1},
    EditCase{"InsertOnLastColumnReplaces", "abcdefghijklm", 13, 1, Join({Repeat(Right, 12), {Key('x')}}), "abcdefghijklx", 13, 0},
    EditCase{"InsertOnLastColumnAppends", "abcdefghijkl", 13, 1, Join({Repeat(Right, 12), {Key('x')}}), "abcdefghijklx", 13, 0},
    EditCase{"OverwriteReplaces", "abc", 13, 0, {Key('x')}, "xbc", 2, 0},
    EditCase{"OverwriteAppendsAtEnd", "ab", 13, 0, {End, Key('x')}, "abx", 4, 0},
    EditCase{"CtrlPTypesALetter", "", 13, 1, {Key(16), Key('q')}, "q", 2, 0},
    EditCase{"CtrlPEnterIsRefused", "", 13, 1, {Key(16), Key(13)}, "", 1, 1},
    EditCase{"CtrlPHomeIsLowerS", "", 13, 1, {Key(16), Home}, "s", 2, 0},
    EditCase{"TabInsertsFiveSpaces", "ab", 13, 1, {Key(9), Key('x')}, "     xab", 7, 0},
    EditCase{"TabInsertsOnlyWhatFitsThenBeeps", "abcdefghij", 13, 1, Join({Repeat(Right, 10), {Key(9), Key(9)}}), "abcdefghij   ", 13, 1},
    EditCase{"TabInTheMiddleKeepsTheTextInTheField", "abcdefghi", 13, 1, {Right, Key(9)}, "a    bcdefghi", 6, 0},
    EditCase{"TabInAFullFieldBeeps", "abcdefghijklm", 13, 1, {Key(9)}, "abcdefghijklm", 1, 1},
    EditCase{"CtrlRightAfterTabsStaysInTheField", "ab", 13, 1, Join({Repeat(Key(9), 3), {Home, CtrlRight}}), "           ab", 12, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Esc throws away the typed "xy" and gives back "old". All 13 field cells, columns 16 to 28, are
// redrawn in FieldAttr, and column 29 keeps the cleared attribute 7.
TEST(EditLine, EscKeepsTheTextAndShowsItInFieldAttr) {
    FieldAttr = 0x17;
    EditOutcome out = Edit("old", 13, 1, {Key('x'), Key('y'), Key(27)});
    EXPECT_EQ(out.Text, "old");
    EXPECT_EQ(out.KeyCode, 299);
    EXPECT_EQ(CellAt(FieldColumn, FieldRow).Char, 'o');
    EXPECT_EQ(CellAt(FieldColumn, FieldRow).Attr, 0x17);
    EXPECT_EQ(CellAt(FieldColumn + 12, FieldRow).Attr, 0x17);
    EXPECT_EQ(CellAt(FieldColumn + 13, FieldRow).Attr, 7);
}

TEST(EditLine, UnusedExtendedKeysEndTheEditAndKeepTheText) {
    // Each of these keys ends the edit at once, keeps the typed "hi" and reports 300 plus its scan
    // code.
    for (int scan : {Scan::Up, Scan::Down, Scan::PgUp, Scan::F1, Scan::AltX}) {
        EditOutcome out = Edit("", 13, 1, {Key('h'), Key('i'), Ext(scan)});
        EXPECT_EQ(out.Text, "hi");
        EXPECT_EQ(out.KeyCode, 300 + scan);
    }
}

// Ins flips InsertMode from 1 to 0 and sets the overwrite cursor shape. The second edit passes the
// changed mode back in, so 'z' replaces 'a' instead of going in before it.
TEST(EditLine, InsTogglesModeAndCursorShapeAndTheModeLasts) {
    Edit("abc", 13, 1, {Ext(Scan::Ins), Key('x'), Enter});
    EXPECT_EQ(InsertMode, 0);
    EXPECT_EQ(VideoCursor.Shape, CursorShape::Overwrite);
    EditOutcome out = Edit("abc", 13, InsertMode, {Key('z'), Enter});
    EXPECT_EQ(out.Text, "zbc");
}

// The 100-character start text is cut to 80. The 13-column field shows cells up to column 28, and
// column 29 stays blank.
TEST(EditLine, ALongTextIsCutTo80AndTheFieldShowsOnlyItsWidth) {
    EditOutcome out = Edit(std::string(100, 'a'), 13, 1, {Enter});
    EXPECT_EQ(out.Text.size(), 80u);
    EXPECT_EQ(CellAt(FieldColumn + 12, FieldRow).Char, 'a');
    EXPECT_EQ(CellAt(FieldColumn + 13, FieldRow).Char, ' ');
}

TEST(EditLine, TheCursorNeverLeavesTheFieldAndNothingTypedIsLost) {
    // Tabs, then a word jump and typing at the far end: all of it must stay visible.
    std::vector<ScriptKey> keys = Join({{Key('a'), Key(' '), Key('b')}, Repeat(Key(9), 4), {Home, CtrlRight, CtrlRight},
                                        {End, Key('z'), Enter}});
    // Overwrite mode (0). Only bounds and the keeping of 'z' are checked, not exact positions.
    EditOutcome out = Edit("", 13, 0, keys);
    EXPECT_LE(out.Text.size(), 13u);
    EXPECT_GE(out.Cursor, 1);
    EXPECT_LE(out.Cursor, 13);
    EXPECT_NE(out.Text.find('z'), std::string::npos);
}

TEST(EditLine, ManyTabsNeverGrowTheTextPast80) {
    std::vector<ScriptKey> keys = Repeat(Key(9), 30);
    keys.push_back(Key('x'));
    // A capacity of 80 - 16 + 1 = 65 makes the field reach screen column 80.
    EditOutcome out = Edit("", 80 - FieldColumn + 1, 1, Join({keys, {Enter}}));
    EXPECT_LE(out.Text.size(), 80u);
    EXPECT_LE(out.Cursor, 80 - FieldColumn + 1);
}

// FitText cuts or pads to the width. Replicate with a count of 0 or an empty text gives length 0.
// OverwriteAt at position 5, counting from 1, first pads "ab" with spaces.
TEST(TextHelpers, FitReplicateAndOverwrite) {
    EXPECT_EQ(std::string(FitText("abcdef", 3).View()), "abc");
    EXPECT_EQ(std::string(FitText("ab", 4).View()), "ab  ");
    EXPECT_EQ(std::string(Replicate("ab", 3).View()), "ababab");
    EXPECT_EQ(Replicate("ab", 0).Length, 0);
    EXPECT_EQ(Replicate("", 5).Length, 0);
    Text t("ab");
    OverwriteAt("x", t, 5);
    EXPECT_EQ(std::string(t.View()), "ab  x");
}

}  // namespace
