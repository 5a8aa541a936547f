/*
 * Drives whole editor sessions from scripted keys. The parameterised cases end by quitting and
 * saving, then compare the written QV.CFG byte for byte with the colour defaults plus one expected
 * change. The other tests check single effects: where the markers sit, which screen areas a colour
 * change repaints, the status-line question, the signature field colour, and how a foreign
 * signature length or a colour whose background is above 7 is handled. Fixture tests start from
 * StartEditorState(false) with ConfigPath pointing into a fresh temporary directory, and the saved
 * file is read back from there.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "config/config_file.h"
#include "config/config_record.h"
#include "editor/editor_run.h"
#include "editor/editor_screen.h"
#include "editor_harness.h"
#include "pc/video.h"
#include "temp_dir.h"
#include "textui/line_editor.h"

namespace {

const ScriptKey Enter = Key(13), Up = Ext(Scan::Up), Down = Ext(Scan::Down), Home = Ext(Scan::Home),
                End = Ext(Scan::End);
const ScriptKey ShiftRight = ShiftExt(Scan::Right), ShiftLeft = ShiftExt(Scan::Left),
                ShiftUp = ShiftExt(Scan::Up), ShiftDown = ShiftExt(Scan::Down);

// Each character becomes one key. Casting through unsigned char keeps bytes above 127 as codes 128
// to 255 instead of negative values.
std::vector<ScriptKey> Typed(std::string_view text) {
    std::vector<ScriptKey> keys;
    for (char c : text) keys.push_back(Key(static_cast<unsigned char>(c)));
    return keys;
}

// Quit, then the answer to the save question.
std::vector<ScriptKey> QuitAnd(ScriptKey answer) { return {End, Enter, answer}; }

// The file a save writes from the colour defaults, after `change`.
std::vector<uint8_t> ExpectedFile(const std::function<void(ConfigRecord&)>& change) {
    // Value-initialised, so every byte not set below, including Reserved and the option fields, is
    // zero.
    ConfigRecord r{};
    // The header is a length byte of 40 followed by the 40 bytes of HeaderText.
    r.Header[0] = 40;
    std::memcpy(r.Header + 1, HeaderText.data(), 40);
    r.FrameAttr = 27; r.SelectedAttr = 30; r.UnselectedAttr = 23;
    r.StatusTextAttr = 12; r.StatusBoxAttr = 14; r.BackgroundAttr = 9;
    r.SeparatorChar = 254; r.StartMode = 'F';
    // The case's change is applied last, so it may override any default above, as the mono case
    // does with SelectedAttr.
    change(r);
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    // The expected file is exactly the first ConfigSize bytes of the record.
    return {p, p + ConfigSize};
}

void Sig(ConfigRecord& r, std::string_view text, uint8_t custom) {
    // Signature[0] holds the length and the text follows it. Bytes past the length are left as
    // they were, which the emptied-signature cases rely on.
    r.Signature[0] = static_cast<uint8_t>(text.size());
    std::memcpy(r.Signature + 1, text.data(), text.size());
    r.CustomSignature = custom;
}

struct SessionCase {
    const char* Name;
    std::vector<ScriptKey> Keys;
    std::function<void(ConfigRecord&)> Change;
};

class EditorSessionTest : public ::testing::TestWithParam<SessionCase> {
protected:
    void SetUp() override {
        StartEditorState(false);
        // ConfigPath is a fixed char array, and snprintf copies the temporary path into it,
        // truncating anything longer.
        std::snprintf(ConfigPath, sizeof ConfigPath, "%s", dir.File("QV.CFG").c_str());
    }
    // A new TempDir for each test means a QV.CFG found there was written by this test.
    TempDir dir;
};

TEST_P(EditorSessionTest, SavesExactlyTheEditedRecord) {
    const SessionCase& c = GetParam();
    RunEditorScript(c.Keys);
    // A leftover key means the editor ended while script keys were still unread.
    EXPECT_EQ(ScriptRemaining(), 0u) << "the editor ended before the script did";
    // A byte-for-byte match also covers the header, the reserved bytes and every field the case
    // never touched.
    EXPECT_EQ(ReadBytes(dir.File("QV.CFG")), ExpectedFile(c.Change));
}

// Used where the keys either leave the record alone or undo their own edit. For example,
// ColourDefaultsAfterAnEdit changes the frame with Shift+Right and then restores it by loading the
// colour set with 'c' on item 7.
const auto Unchanged = [](ConfigRecord&) {};

// Traced wraps: FrameAttr 27 (0x1B, foreground 11, background 1) after five Shift+Right reaches
// foreground 16, which wraps to 0. Two Shift+Up then take the background from 1 to 0 and then to
// 7, giving 0x70. SelectedAttr 30 (0x1E) after fifteen Shift+Left reaches -1, which wraps to 15,
// and seven Shift+Down take the background from 1 to 8, which wraps to 0, giving 0x0F. Sixteen
// letters typed into the 13-character signature leave abcdefghijklp, because each key past the
// limit replaces the last character.
INSTANTIATE_TEST_SUITE_P(Sessions, EditorSessionTest, ::testing::Values(
    SessionCase{"QuitAndSave", QuitAnd(Key('y')), Unchanged},
    SessionCase{"EnterSavesByDefault", QuitAnd(Enter), Unchanged},
    SessionCase{"SaveQuestionIgnoresOtherKeys", Join({{End, Enter, Key(27), Up, Key('x')}, {Key('Y')}}), Unchanged},
    SessionCase{"FrameWrapsForegroundAndBackground",
                Join({Repeat(ShiftRight, 5), Repeat(ShiftUp, 2), QuitAnd(Enter)}),
                [](ConfigRecord& r) { r.FrameAttr = 0x70; }},
    SessionCase{"SelectedWrapsTheOtherWay",
                Join({GoToItem(2), Repeat(ShiftLeft, 15), Repeat(ShiftDown, 7), QuitAnd(Enter)}),
                [](ConfigRecord& r) { r.SelectedAttr = 0x0F; }},
    SessionCase{"ShiftedDigitsEditItems3To6",
                Join({GoToItem(3), {ShiftKey('6')}, GoToItem(4), {ShiftKey('2')}, GoToItem(5),
                      {ShiftKey('4')}, GoToItem(6), {ShiftKey('8')}, QuitAnd(Enter)}),
                [](ConfigRecord& r) {
                    // Traced from the defaults: shifted 6 takes 0x17 to 0x18, shifted 2 takes 0x0C
                    // to 0x1C, shifted 4 takes 0x0E to 0x0D, and shifted 8 takes 0x09 to 0x79.
                    // These are the same moves as Shift with Right, Down, Left and Up.
                    r.UnselectedAttr = 0x18; r.StatusTextAttr = 0x1C; r.StatusBoxAttr = 0x0D; r.BackgroundAttr = 0x79;
                }},
    SessionCase{"ShiftWithAnotherKeyKeepsTheColour", Join({{ShiftKey('x'), ShiftExt(Scan::Home)}, QuitAnd(Enter)}), Unchanged},
    SessionCase{"MonoDefaultsEnterIgnored", Join({GoToItem(7), {Enter, Enter, Key('b')}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { r.SelectedAttr = 16; }},
    SessionCase{"ColourDefaultsAfterAnEdit",
                Join({{ShiftRight}, GoToItem(7), {Enter, Key('c')}, QuitAnd(Enter)}), Unchanged},
    SessionCase{"QwkAndAsterisk", Join({GoToItem(8), {Enter, Key('y'), Key('a')}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { r.QwkStyle = 1; r.SeparatorChar = 42; }},
    SessionCase{"EnterMeansNoQwkThenBox",
                Join({GoToItem(8), {Enter, Key('y'), Key('a'), Enter, Enter, Enter, Key('B')}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { r.QwkStyle = 0; r.SeparatorChar = 254; }},
    SessionCase{"StartupRandom", Join({GoToItem(9), {Enter, Enter, Key('r')}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { r.StartMode = 'R'; }},
    SessionCase{"StartupNext", Join({GoToItem(9), {Enter, Key('N')}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { r.StartMode = 'N'; }},
    SessionCase{"SignatureTyped", Join({GoToItem(10), {Enter}, Typed("Sysop"), {Enter}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { Sig(r, "Sysop", 1); }},
    SessionCase{"SignatureCutToThirteen",
                Join({GoToItem(10), {Enter}, Typed("abcdefghijklmnop"), {Enter}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { Sig(r, "abcdefghijklp", 1); }},
    SessionCase{"SignatureEscOnEmptyAsksAndYesMeansDefault",
                Join({GoToItem(10), {Enter}, Typed("abc"), {Key(27), Key('y')}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { Sig(r, "", 0); }},
    SessionCase{"SignatureEmptiedAndNoKeepsItCustom",
                Join({GoToItem(10), {Enter}, Typed("abc"), {Enter}, GoToItem(10), {Enter, Key(127), Enter, Key('n')}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { Sig(r, "abc", 1); r.Signature[0] = 0; }},  // old characters stay behind the length
    SessionCase{"SignatureEmptiedAndEnterMeansDefault",
                Join({GoToItem(10), {Enter}, Typed("abc"), {Enter}, GoToItem(10), {Enter, Key(127), Enter, Enter}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { Sig(r, "abc", 0); r.Signature[0] = 0; }},
    SessionCase{"SignatureEscKeepsOldButMarksCustom",
                Join({GoToItem(10), {Enter}, Typed("abc"), {Enter}, GoToItem(10), {Enter}, Typed("zz"), {Key(27)}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { Sig(r, "abc", 1); }},
    SessionCase{"SignatureEndedByDownKeepsTheText",
                Join({GoToItem(10), {Enter}, Typed("hi"), {Down}, QuitAnd(Enter)}),
                [](ConfigRecord& r) { Sig(r, "hi", 1); }},
    SessionCase{"ShiftEnterOnQuitEnds", {End, ShiftKey(13), Enter}, Unchanged},
    SessionCase{"ShiftEnterOnAnActionDoesNothing", Join({GoToItem(7), {ShiftKey(13)}, QuitAnd(Enter)}), Unchanged},
    SessionCase{"EnterOnAColourItemDoesNothing", Join({{Enter, Enter}, QuitAnd(Enter)}), Unchanged},
    SessionCase{"UpFromItem1HighlightsQuit", {Up, Enter, Enter}, Unchanged},
    SessionCase{"DigitsMoveTheHighlight", {Key('8'), Key('2'), Key('8'), Enter, Enter}, Unchanged}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EditorSessionTest, NoAtTheSaveQuestionLeavesNoFile) {
    RunEditorScript(QuitAnd(Key('n')));
    // Answering 'n' writes nothing, so no file appears in the fresh directory.
    EXPECT_EQ(ScriptRemaining(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("QV.CFG")));
}

TEST_F(EditorSessionTest, MovingOntoQuitDoesNotEnd) {
    // Moving onto Quit with End or Up, and pressing 4 and 6 there, do not end the run. The script
    // runs dry with item 11 current.
    RunEditorScript({End, Down, Up, Key('4'), Key('6')});
    EXPECT_EQ(EditorState.CurrentItem, 11);
    EXPECT_EQ(ScriptRemaining(), 0u);  // still waiting for a key
}

TEST_F(EditorSessionTest, ActionItemsPutBothMarkersOnColour0AndHideTheSample) {
    RunEditorScript(GoToItem(8));
    // On an action item the foreground marker sits at column 60 and the background marker at row
    // 12, which are the places for colour 0. The sample's cells take attribute 0.
    EXPECT_EQ(CellAt(60, 21).Char, 0x1E);
    EXPECT_EQ(CellAt(58, 12).Char, 0x10);
    EXPECT_EQ(CellAt(62, 13).Attr, 0);
}

// An inclusive rectangle in 1-based screen columns and rows.
struct Area {
    int Left, Top, Right, Bottom;
    bool Holds(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
};

// Sample covers columns 62 to 73 of rows 13 to 18. A repaint must stay inside the areas listed for
// its item.
const Area Sample{62, 13, 73, 18}, Preview{5, 5, 76, 8}, MenuBox{5, 10, 30, 22}, MenuItems{6, 11, 29, 21},
    TitleBar{1, 1, 80, 1}, Background{1, 2, 80, 8};

TEST(ApplyColour, RepaintsOnlyTheAreasThatUseTheChangedSlot) {
    // Entry item-1 lists the areas that item's colour repaints. Every item repaints Sample, items
    // 1 to 3 also repaint Preview, and items 4 and 5 share TitleBar.
    const std::vector<Area> expected[6] = {
        {Sample, Preview, MenuBox}, {Sample, Preview, MenuItems}, {Sample, Preview, MenuItems},
        {Sample, TitleBar},         {Sample, TitleBar},           {Sample, Background},
    };
    for (int item = 1; item <= 6; ++item) {
        StartEditorState(false);
        // An empty script draws the start screen and stops, so EditorState is filled in before it
        // is changed by hand below.
        RunEditorScript({});
        EditorState.CurrentItem = static_cast<uint8_t>(item);
        // With foreground 5 and background 3, the applied colour must be 0x35, with the background
        // in the high nibble.
        EditorState.FgCursor = 5;
        EditorState.BgCursor = 3;
        // Every cell is set to '?' in attribute 0xEE, so any cell that no longer holds that pair
        // was written by ApplyColour.
        for (Cell& c : VideoBuffer) c = Cell{'?', 0xEE};
        ApplyColour();
        EXPECT_EQ(ItemColour(item), 0x35);
        std::vector<bool> touched(expected[item - 1].size(), false);
        for (int row = 1; row <= ScreenRows; ++row) {
            for (int col = 1; col <= ScreenCols; ++col) {
                // Untouched cells are skipped. Each repainted cell must lie in some expected area,
                // and each expected area must get at least one repainted cell.
                if (CellAt(col, row).Attr == 0xEE && CellAt(col, row).Char == '?') continue;
                bool inside = false;
                for (size_t a = 0; a < expected[item - 1].size(); ++a) {
                    if (!expected[item - 1][a].Holds(col, row)) continue;
                    inside = true;
                    touched[a] = true;
                }
                EXPECT_TRUE(inside) << "item " << item << " painted " << col << "," << row;
            }
        }
        for (size_t a = 0; a < touched.size(); ++a) EXPECT_TRUE(touched[a]) << "item " << item << " area " << a;
    }
}

TEST_F(EditorSessionTest, EditingUnselectedColourAlsoSetsTheSignatureFieldColour) {
    RunEditorScript({});
    // StartEditorState left FieldAttr at 15, so equality here shows the editor copies the
    // unselected colour at start. One Shift+Right on item 3 then takes 0x17 to 0x18 for both.
    EXPECT_EQ(FieldAttr, Config.UnselectedAttr);
    RunEditorScript(Join({GoToItem(3), {ShiftRight}}));
    EXPECT_EQ(FieldAttr, 0x18);
}

TEST_F(EditorSessionTest, TheQuestionsShowOnTheStatusLineInUnselectedColour) {
    RunEditorScript(Join({GoToItem(9), {Enter}}));
    // Row 25 is index 24. The question is padded with spaces to 80 columns, and even its last cell
    // uses the unselected attribute.
    EXPECT_EQ(std::string(ScreenLines()[24]),
              "Start QV with the cursor on the First, Next or Random Tagline? [f/n/r]          ");
    EXPECT_EQ(CellAt(80, 25).Attr, Config.UnselectedAttr);
}

TEST_F(EditorSessionTest, EscOnASignatureReadFromAFileKeepsItsBytes) {
    Config.Signature[0] = 200;  // a length beyond the field, as a foreign file may hold
    std::memcpy(Config.Signature + 1, "abcdefghijklm", 13);
    RunEditorScript(Join({GoToItem(10), {Enter, Key('x'), Key(27)}}));
    // The stored length of 200 survives typing and Esc unchanged, while the signature is still
    // marked custom.
    EXPECT_EQ(Config.Signature[0], 200);
    EXPECT_EQ(Config.CustomSignature, 1);
}

TEST(EditorBlinkBit, ALoadedBlinkColourGivesBackgroundCursor8To15) {
    StartEditorState(false);
    // 143 is 0x8F: foreground 15 and a background nibble of 8, so BgCursor starts at 8. The
    // background marker is still drawn at row 12, the row for background 0.
    Config.FrameAttr = 143;
    RunEditorScript({});
    EXPECT_EQ(EditorState.FgCursor, 15);
    EXPECT_EQ(EditorState.BgCursor, 8);
    EXPECT_EQ(CellAt(58, 12).Char, 0x10);  // the marker beside background 0
}

struct BlinkCase {
    ScriptKey Key;
    uint8_t After;
    int MarkerRow;
};

TEST(EditorBlinkBit, ShiftUpKeepsTheBitAboveSevenAndShiftDownWrapsToZero) {
    // Starting from 0xCF (background 12, marker at row 16 like background 4), Shift+Up gives 0xBF,
    // whose background 11 keeps the top bit and puts the marker at row 15. Shift+Down gives 0x0F,
    // wrapping the background to 0 at row 12. In both cases the old marker at row 16 is erased.
    const BlinkCase cases[] = {{ShiftExt(Scan::Up), 0xBF, 15}, {ShiftExt(Scan::Down), 0x0F, 12}};
    for (const BlinkCase& c : cases) {
        StartEditorState(false);
        Config.FrameAttr = 0xCF;
        RunEditorScript({c.Key});
        EXPECT_EQ(Config.FrameAttr, c.After);
        EXPECT_EQ(CellAt(58, c.MarkerRow).Char, 0x10);
        EXPECT_EQ(CellAt(58, 16).Char, c.MarkerRow == 16 ? 0x10 : ' ');
    }
}

}  // namespace
