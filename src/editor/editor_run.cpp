/*
 * Runs the menu editor. RunEditor paints the screen, loops over keys until Enter on the last item,
 * then asks whether to save. Each key goes by Shift: with Shift on a colour item it moves the
 * foreground or background cursor, and ApplyColour writes the new colour into that item's slot and
 * repaints what depends on it. Without Shift, the key moves the highlighted item or runs its
 * action, then LoadCursors makes the cursors show the new item's colour. Prompts and answers go on
 * the status row, 25.
 */
#include "editor/editor_run.h"

#include "config/config_messages.h"
#include "config/config_record.h"
#include "editor/editor_screen.h"
#include "textui/keyboard.h"
#include "textui/line_editor.h"
#include "textui/screen.h"

namespace {

constexpr int StatusRow = 25;
constexpr int SignatureColumn = 16;

// The hidden cursor rests on the highlighted item's first letter, after the
// space that begins its line: screen readers and braille displays follow the
// cursor even where it is hidden.
void RestOnItem() { GotoXY(MenuTextColumn + 1, MenuTop + EditorState.CurrentItem); }

// Slot values keep the blink bit in the background cursor (8-15).
void CursorsFrom(uint8_t colour) {
    // Colour 156 gives foreground 12 and background 9, so a blink bit read from the slot survives
    // the round trip through CursorColour.
    EditorState.FgCursor = static_cast<int8_t>(colour % 16);
    EditorState.BgCursor = static_cast<int8_t>(colour / 16);
}

uint8_t CursorColour() {
    return static_cast<uint8_t>(EditorState.BgCursor * 16 + EditorState.FgCursor);
}

void MoveFg(int step) {
    PaintFgMarker(false);
    // Adding 16 keeps the sum non-negative before the modulo, so foreground 0 stepped by -1
    // becomes 15.
    EditorState.FgCursor = static_cast<int8_t>((EditorState.FgCursor + step + 16) % 16);
    PaintFgMarker(true);
}

void MoveBg(int step) {
    PaintBgMarker(false);
    int next = EditorState.BgCursor + step;
    // A background cursor of 8 moved up stays at 8, since only a downward step past 7 wraps, and
    // from 8 or more a downward step goes to 0.
    if (next > 7 && step > 0) next = 0;  // Shift+Down past the last swatch wraps
    if (next < 0) next = 7;
    EditorState.BgCursor = static_cast<int8_t>(next);
    PaintBgMarker(true);
}

void ColourKey() {
    switch (KeyCode) {
        case Keys::Right: case Keys::Digit6: MoveFg(+1); break;
        case Keys::Left: case Keys::Digit4: MoveFg(-1); break;
        case Keys::Down: case Keys::Digit2: MoveBg(+1); break;
        case Keys::Up: case Keys::Digit8: MoveBg(-1); break;
        default: break;
    }
    // Runs after every shifted key, even one that moved no cursor, and rewrites the slot each
    // time.
    ApplyColour();
}

void LoadDefaultsAction() {
    ShowPrompt("Load Color or Black and White Defaults? [c/b]");
    ApplyColourSet(ReadAnswer("CB", 0) == 'C' ? ColourDefaults : MonoDefaults);
}

void TaglineStyleAction() {
    ShowPrompt("Use QWK Style Taglines? [y/N]");
    Config.QwkStyle = ReadAnswer("YN", 'N') == 'Y' ? 1 : 0;
    ShowPrompt("Use Asterisk or Box Tagline Seperator? [a/b]");
    // A stores 42, the asterisk; any other answer stores 254, the same value OptionDefaults sets.
    Config.SeparatorChar = ReadAnswer("AB", 0) == 'A' ? 42 : 254;
}

void StartupModeAction() {
    ShowPrompt("Start QV with the cursor on the First, Next or Random Tagline? [f/n/r]");
    Config.StartMode = ReadAnswer("FNR", 0);
}

void SignatureAction() {
    InsertMode = 1;
    // Set before editing; it is cleared again only when the signature ends empty and the answer is
    // Y.
    Config.CustomSignature = 1;
    Text prompt("New Signature: ");
    prompt.Append(SignatureText());
    ShowPrompt(prompt);
    Text signature(SignatureText());
    EditLine(SignatureColumn, StatusRow, SignatureCapacity, "", signature, Config.SelectedAttr);
    // Esc leaves the field as it was, odd bytes read from a file included.
    if (KeyCode != Keys::EscapedEdit) SetSignature(signature);  // cut to 13: Tab may have made more
    HideCursor();
    if (SignatureText().empty()) {
        ShowPrompt("Use default signature? [Y/n]");
        Config.CustomSignature = ReadAnswer("YN", 'Y') == 'Y' ? 0 : 1;
    }
}

// Runs the action of an action item; false for the others.
bool RunAction(ItemAction action) {
    switch (action) {
        case ItemAction::LoadDefaults: LoadDefaultsAction(); break;
        case ItemAction::TaglineStyle: TaglineStyleAction(); break;
        case ItemAction::StartupMode: StartupModeAction(); break;
        case ItemAction::Signature: SignatureAction(); break;
        case ItemAction::Colour: case ItemAction::Quit: return false;
    }
    ClearStatusLine();
    return true;
}

void MenuKey() {
    uint8_t& item = EditorState.CurrentItem;
    const uint8_t count = ItemCount;
    switch (KeyCode) {
        // Up on item 1 wraps to the last item, and Down on the last item wraps to 1.
        case Keys::Up: case Keys::Digit8: item = item <= 1 ? count : item - 1; break;
        case Keys::Down: case Keys::Digit2: item = item >= count ? 1 : item + 1; break;
        case Keys::Home: item = 1; break;
        case Keys::End: item = count; break;
        case Keys::Enter:
            // Only an action that ran repaints the whole screen; loading defaults changes every
            // colour slot.
            if (RunAction(ItemAt(item).Action)) {
                LoadCursors();
                PaintAll();
            }
            break;
        default: break;
    }
    // After every unshifted key the items are repainted and the cursors reloaded for whichever
    // item is now highlighted.
    PaintMenuItems();
    LoadCursors();
    RestOnItem();
}

}  // namespace

// The hidden cursor rests after the question, where its answer would go.
void ShowPrompt(std::string_view text) {
    WriteAt(PadRight(text, ScreenCols), 1, StatusRow, Config.UnselectedAttr);
    // The cursor column is capped at 80: a prompt of 79 characters or more leaves it in column 80,
    // the last on the row.
    size_t length = text.size() < ScreenCols - 1 ? text.size() : ScreenCols - 1;
    GotoXY(static_cast<int>(length) + 1, StatusRow);
}

void ClearStatusLine() { WriteAt(CenterText("", ScreenCols), 1, StatusRow, 0); }

void ApplyColour() {
    uint8_t colour = CursorColour();
    int item = EditorState.CurrentItem;
    // On an item that is not a colour, the cursors still move but nothing is stored or repainted.
    if (!IsColourItem(item)) return;
    const MenuItem& current = ItemAt(item);
    ItemColour(item) = colour;
    if (current.IsFieldColour) FieldAttr = colour;
    PaintSample(colour);
    // The background covers the preview, so the preview comes after it.
    if (current.Repaints & RepaintTitleBar) PaintTitleBar();
    if (current.Repaints & RepaintBackground) PaintBackground();
    if (current.Repaints & RepaintPreview) PaintPreview();
    if (current.Repaints & RepaintMenuBox) PaintMenuBox();
    if (current.Repaints & RepaintMenuItems) PaintMenuItems();
}

void LoadCursors() {
    PaintFgMarker(false);
    PaintBgMarker(false);
    int item = EditorState.CurrentItem;
    // A non-colour item shows both cursors at 0.
    CursorsFrom(IsColourItem(item) ? ItemColour(item) : 0);
    PaintFgMarker(true);
    PaintBgMarker(true);
    PaintSample(CursorColour());
}

void EditorLoop() {
    for (;;) {
        ReadKeyCode();
        bool shift = ShiftHeld();
        // Shift on an item that is not a colour ignores the key entirely.
        if (shift && IsColourItem(EditorState.CurrentItem)) {
            ColourKey();
        } else if (!shift) {
            MenuKey();
        }
        // The loop ends only on Enter with the last item highlighted; MenuKey has already handled
        // that key.
        if (EditorState.CurrentItem >= ItemCount && KeyCode == Keys::Enter) return;
    }
}

void RunEditor() {
    EditorState.CurrentItem = 1;
    // The cursors start from FrameAttr because item 1 is highlighted before any key is read.
    CursorsFrom(Config.FrameAttr);
    FieldAttr = Config.UnselectedAttr;
    PaintAll();
    RestOnItem();
    EditorLoop();

    ShowPrompt("Save CONFIG file? [Y/n] ");
    uint8_t answer = ReadAnswer("YN", 'Y');
    ClearStatusLine();
    // Any answer other than Y leaves the file on disk as it was.
    if (answer == 'Y') SaveConfig();
}
