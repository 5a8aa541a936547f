// The editor from any record and any script of keys: through the key loop, the
// questions and the line editor. After every key the screen, the cursor, the
// editor's state and the record must still be sound.
//
// Input: the 139-byte record, then the keys. One byte is one key:
//   0x00        Ctrl-@, the extended key 3
//   0x01-0x7F   that character
//   0x80-0xAF   an extended key of CommonScans: even without Shift, odd with it
//   0xB0-0xBF   a character of ShiftedChars, with Shift
//   0xC0-0xEF   that character
//   0xF0 c      any character c          0xF1 c   the same with Shift
//   0xF2 s      any extended key s       0xF3 s   the same with Shift
//   0xF4-0xFF   that character
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "config/config_record.h"
#include "editor/editor_run.h"
#include "editor/editor_screen.h"
#include "fuzz_support.h"
#include "pc/scan_codes.h"
#include "pc/video.h"
#include "scripted_kit.h"
#include "textui/keyboard.h"
#include "textui/line_editor.h"

namespace {

constexpr uint8_t CommonScans[24] = {
    Scan::Home, Scan::Up, Scan::PgUp, Scan::Left, Scan::Right, Scan::End, Scan::Down, Scan::PgDn,
    Scan::Ins, Scan::Del, Scan::CtrlLeft, Scan::CtrlRight, Scan::F1, Scan::AltX, Scan::ShiftTab, Scan::CtrlAt,
    'C', 'B', 'A', 'Y', 'N', 'F',  // scan codes that a question reads as those answers (F9 is C)
    Scan::AltMinus, Scan::AltEquals,
};
constexpr uint8_t ShiftedChars[16] = {'2', '4', '6', '8', 13, 27, 9, 8, 127, 16, 'c', 'b', 'y', 'n', 'a', ' '};
constexpr size_t MaxKeys = 5000;

constexpr int SignatureColumn = 16;

std::vector<ScriptKey> DecodeKeys(const uint8_t* data, size_t size) {
    std::vector<ScriptKey> keys;
    for (size_t i = 0; i < size && keys.size() < MaxKeys; ++i) {
        uint8_t b = data[i];
        if (b == 0) {
            keys.push_back(Ext(Scan::CtrlAt));
        } else if (b >= 0x80 && b <= 0xAF) {
            keys.push_back({0, CommonScans[(b - 0x80) / 2], (b & 1) != 0});
        } else if (b >= 0xB0 && b <= 0xBF) {
            keys.push_back(ShiftKey(ShiftedChars[b - 0xB0]));
        } else if (b >= 0xF0 && b <= 0xF3) {
            if (++i == size) break;
            bool shift = (b & 1) != 0;
            uint8_t v = data[i];
            // A lone 0 is no key: the keyboard sends Ctrl-@ as the extended key 3.
            bool extended = b >= 0xF2 || v == 0;
            keys.push_back(extended ? ScriptKey{0, v == 0 ? Scan::CtrlAt : v, shift} : ScriptKey{v, 0, shift});
        } else {
            keys.push_back(Key(b));
        }
    }
    return keys;
}

// Where the program stands when it asks for a key, read from the status line.
enum class Place : uint8_t { Menu, DefaultsQuestion, Signature, SaveQuestion, OtherQuestion };

struct Snapshot {
    uint8_t Slots[ColourSlotCount];
    uint8_t CurrentItem;
    Place Where;
};

std::vector<ScriptKey> Played;
ConfigRecord Original;
Snapshot Before;

bool StatusLineStartsWith(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (CellAt(static_cast<int>(i) + 1, ScreenRows).Char != static_cast<uint8_t>(text[i])) return false;
    return true;
}

Place PlaceNow() {
    if (CellAt(1, ScreenRows).Char == ' ') return Place::Menu;
    if (StatusLineStartsWith("Load Color or Black and White Defaults? [c/b]")) return Place::DefaultsQuestion;
    if (StatusLineStartsWith("New Signature: ")) return Place::Signature;
    if (StatusLineStartsWith("Save CONFIG file? [Y/n] ")) return Place::SaveQuestion;
    return Place::OtherQuestion;
}

Snapshot Take() {
    Snapshot s{};
    std::memcpy(s.Slots, ColourSlots(), ColourSlotCount);
    s.CurrentItem = EditorState.CurrentItem;
    s.Where = PlaceNow();
    return s;
}

// The script key whose effects are now on the screen, or null before the first.
const ScriptKey* LastKey() {
    size_t taken = Played.size() - ScriptRemaining();
    return taken == 0 ? nullptr : &Played[taken - 1];
}

bool IsBlank(int column, int row) {
    const Cell& c = CellAt(column, row);
    return c.Char == ' ' && c.Attr == 7;
}

// Cells that no painting routine owns keep the blank of the text mode: a
// write that strays from its element shows here.
void CheckUnpaintedCells() {
    for (int row : {9, 23, 24})
        for (int column = 1; column <= ScreenCols; ++column)
            FuzzCheck(IsBlank(column, row), "rows 9, 23 and 24 stay blank");
    for (int row = 10; row <= 22; ++row) {
        for (int column : {1, 2, 3, 4, 31, 32, 55, 56, 77, 78, 79, 80})
            FuzzCheck(IsBlank(column, row), "the columns beside the boxes stay blank");
        if (row <= 11 || row == 22)
            for (int column = 33; column <= 54; ++column)
                FuzzCheck(IsBlank(column, row), "the rows above and below the help stay blank");
    }
}

void CheckState() {
    FuzzCheck(std::memcmp(Config.Header, Original.Header, sizeof Config.Header) == 0, "Header never changes");
    FuzzCheck(std::memcmp(Config.Reserved, Original.Reserved, sizeof Config.Reserved) == 0,
              "Reserved never changes");
    FuzzCheck(EditorState.CurrentItem >= 1 && EditorState.CurrentItem <= ItemCount, "CurrentItem is 1-11");
    FuzzCheck(EditorState.FgCursor >= 0 && EditorState.FgCursor <= 15, "FgCursor is 0-15");
    FuzzCheck(EditorState.BgCursor >= 0 && EditorState.BgCursor <= 15, "BgCursor is 0-15");
}

void CheckCursor(Place where) {
    FuzzCheck(VideoCursor.Column >= 1 && VideoCursor.Column <= ScreenCols && VideoCursor.Row >= 1 &&
                  VideoCursor.Row <= ScreenRows,
              "the cursor is on the screen");
    if (where == Place::Signature) {
        FuzzCheck(VideoCursor.Shape != CursorShape::Hidden, "the cursor shows while editing");
        FuzzCheck(VideoCursor.Row == ScreenRows && VideoCursor.Column >= SignatureColumn &&
                      VideoCursor.Column < SignatureColumn + SignatureCapacity,
                  "while editing the cursor is inside the field");
    } else {
        FuzzCheck(VideoCursor.Shape == CursorShape::Hidden, "the cursor is hidden outside the line editor");
    }
}

bool SameSlots(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, ColourSlotCount) == 0; }

// A slot changes only by Shift with a key in the menu while its item is
// current (to the cursors' colour), or by the answer to the defaults question.
void CheckSlotChange(const Snapshot& now, const ScriptKey* key) {
    if (SameSlots(Before.Slots, now.Slots)) return;
    FuzzCheck(key != nullptr, "no slot changes before the first key");
    if (Before.Where == Place::DefaultsQuestion) {
        // The answer is the key's letter in either case; an extended key
        // answers with its scan code, as F9 (67) does with C.
        int answer = key->Char != 0 ? key->Char : key->Scan;
        bool colour = answer == 'C' || answer == 'c', mono = answer == 'B' || answer == 'b';
        FuzzCheck(colour || mono, "the defaults change only on C or B");
        FuzzCheck(SameSlots(now.Slots, colour ? ColourDefaults : MonoDefaults),
                  "the defaults action loads the set it was asked for");
        return;
    }
    int item = Before.CurrentItem;
    FuzzCheck(Before.Where == Place::Menu && key->Shift && IsColourItem(item),
              "a slot changes only on a Shift key while its item is current");
    for (int slot = 1; slot <= ColourSlotCount; ++slot)
        if (slot != item) FuzzCheck(Before.Slots[slot - 1] == now.Slots[slot - 1], "only the current slot changes");
    FuzzCheck(now.Slots[item - 1] == EditorState.BgCursor * 16 + EditorState.FgCursor,
              "the slot takes the colour of the cursors");
}

// Runs at every key read: the previous key has done all it will do.
void AfterKey() {
    Snapshot now = Take();
    const ScriptKey* key = LastKey();
    CheckState();
    CheckCursor(now.Where);
    CheckUnpaintedCells();
    CheckSlotChange(now, key);
    if (now.Where == Place::SaveQuestion) {
        FuzzCheck(key != nullptr && key->Char == Keys::Enter && Before.Where == Place::Menu &&
                      Before.CurrentItem == ItemCount,
                  "the loop ends only on Enter on Quit");
        // The save itself belongs to the loader's target; end the run here.
        throw ScriptExhausted{};
    }
    Before = now;
}

void StartFrom(const uint8_t* record) {
    ResetKit();
    std::memcpy(&Config, record, ConfigSize);
    Original = Config;
    ClearVideoBuffer(7);
    VideoCursor.Shape = CursorShape::Normal;
    InsertMode = 1;
    FieldAttr = 15;
    KeyCode = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < ConfigSize) return 0;
    StartFrom(data);
    Played = DecodeKeys(data + ConfigSize, size - ConfigSize);
    ScriptKeys({});
    for (const ScriptKey& k : Played) ScriptAppend({k});
    Before = Take();
    Before.CurrentItem = 1;  // the editor's start; the state still holds the last run's
    uint64_t writes = GuardedWrites();

    ObserveKeyReads(AfterKey);
    bool ended = false;
    try {
        RunEditor();
    } catch (const ScriptExhausted&) {
        ended = true;
    }
    ObserveKeyReads(nullptr);
    FuzzCheck(ended, "the run ends at the save question or when the keys run out");
    FuzzCheck(GuardedWrites() > writes, "the screen writes pass the guard");
    return 0;
}
