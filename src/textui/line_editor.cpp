/*
 * Edits a Text in a screen field. EditLine blanks the field, then loops: it redraws the text
 * padded to the field, places the cursor, reads a key into KeyCode and hands it to HandleKey,
 * which changes an EditState until Enter, Esc or an unhandled extended key sets Done. Esc leaves
 * the caller's text untouched and sets KeyCode to EscapedEdit; otherwise the edited text is copied
 * back. InsertMode lasts across calls and picks the cursor shape.
 */
#include "textui/line_editor.h"

#include "pc/kit.h"
#include "textui/keyboard.h"
#include "textui/screen.h"

uint8_t InsertMode = 1;
// Attribute of the final redraw after editing ends, whatever attribute the field had while it was
// edited.
uint8_t FieldAttr = 15;

namespace {

constexpr int TabWidth = 5;

// Cursor is 1-based and kept by the handlers between 1 and Capacity. Redraw false means only the
// cursor moved, so the next pass skips rewriting the field.
struct EditState {
    int Column, Row, Capacity;
    Text Allowed;
    Text EditText;
    int Cursor;
    bool Redraw;
    bool Done;
};

int Length(const EditState& s) { return s.EditText.Length; }

// With 1-based positions, inserting "X" into "abc" at 2 gives at = 1 and "aXbc"; a position of 1
// or less inserts in front.
void InsertAt(Text& text, std::string_view what, int position) {
    // Past the end, the insertion is appended.
    size_t at = std::min(static_cast<size_t>(std::max(position - 1, 0)), static_cast<size_t>(text.Length));
    Text result(std::string_view(text.Chars, at));
    result.Append(what);
    result.Append(std::string_view(text.Chars + at, text.Length - at));
    text = result;
    if (text.Length > EditTextCapacity) text.Length = EditTextCapacity;
}

// Positions outside 1..Length are ignored; the characters after the position shift left by one.
void DeleteAt(Text& text, int position) {
    if (position < 1 || position > text.Length) return;
    for (int i = position; i < text.Length; ++i) text.At(i) = text.At(i + 1);
    --text.Length;
}

void ShowCursorShape() {
    if (InsertMode == 1) {
        InsertCursor();
    } else {
        OverwriteCursor();
    }
}

void TypeCharacter(EditState& s, char c) {
    if (s.Allowed.View().find(c) == std::string_view::npos) {
        Beep();
        return;
    }
    // On the field's last cell, insert mode overwrites instead, so typing there replaces the last
    // character.
    if (InsertMode == 1 && s.Cursor != s.Capacity) {
        if (Length(s) + 1 > s.Capacity || s.Cursor > s.Capacity) {
            Beep();
        } else {
            InsertAt(s.EditText, std::string_view(&c, 1), s.Cursor);
        }
    } else if (s.Cursor <= EditTextCapacity) {
        OverwriteAt(std::string_view(&c, 1), s.EditText, s.Cursor);
    }
    if (s.Cursor < s.Capacity) ++s.Cursor;
}

// Skips back over spaces and over positions past the text, then over the word. With "ab cd" and
// the cursor on 'd' (5), it stops at the space (3) and the cursor lands on 'c' (4).
void WordLeft(EditState& s) {
    int p = s.Cursor - 1;
    while (p >= 1 && (p > Length(s) || s.EditText.At(p) == ' ')) --p;
    while (p >= 1 && s.EditText.At(p) != ' ') --p;
    s.Cursor = p + 1;
}

// With "ab cd" and the cursor at 1, it passes the space at 3 and lands on 4. With no later word,
// it goes one past the end, capped at Capacity.
void WordRight(EditState& s) {
    bool passedSpace = false;
    for (int p = s.Cursor + 1; p <= Length(s); ++p) {
        if (s.EditText.At(p) == ' ') {
            passedSpace = true;
        } else if (passedSpace) {
            s.Cursor = std::min(p, s.Capacity);
            return;
        }
    }
    s.Cursor = std::min(Length(s) + 1, s.Capacity);
}

// Trailing spaces are ignored: "ab  " puts the cursor at 3, and empty text puts it at 1.
void EndKey(EditState& s) {
    int last = Length(s);
    while (last >= 1 && s.EditText.At(last) == ' ') --last;
    s.Cursor = last == 0 ? 1 : std::min(last + 1, s.Capacity);
}

void Backspace(EditState& s) {
    if (s.Cursor >= 2) {
        --s.Cursor;
        DeleteAt(s.EditText, s.Cursor);
    } else if (s.Capacity == 1) {
        DeleteAt(s.EditText, 1);
    } else {
        Beep();
    }
}

// Tab inserts only the spaces that fit, so that nothing typed ends up past the
// field, out of sight and cut off when editing ends.
void TabKey(EditState& s) {
    // A field of 10 holding 7 characters gets 3 spaces, not 5.
    int room = std::min(TabWidth, s.Capacity - Length(s));
    if (room <= 0) {
        Beep();
        return;
    }
    InsertAt(s.EditText, std::string_view("     ", static_cast<size_t>(room)), std::min(s.Cursor, Length(s) + 1));
    s.Cursor = std::min(s.Cursor + room, s.Capacity);
}

void HandleKey(EditState& s) {
    switch (KeyCode) {
        case Keys::Right:
            s.Redraw = false;
            // Right never goes past one cell beyond the text.
            if (s.Cursor + 1 > s.Capacity) {
                Beep();
            } else {
                s.Cursor = std::min(s.Cursor + 1, Length(s) + 1);
            }
            return;
        case Keys::Left:
            s.Redraw = false;
            if (s.Cursor == 1) {
                Beep();
            } else {
                --s.Cursor;
            }
            return;
        case Keys::End: s.Redraw = false; EndKey(s); return;
        case Keys::Home: s.Redraw = false; s.Cursor = 1; return;
        case Keys::CtrlLeft:
            if (s.Cursor >= 2) {
                s.Redraw = false;
                WordLeft(s);
            }
            return;
        case Keys::CtrlRight:
            if (s.Cursor < Length(s)) {
                s.Redraw = false;
                WordRight(s);
            }
            return;
        case Keys::Del:
            if (s.Cursor > Length(s)) {
                Beep();
            } else {
                DeleteAt(s.EditText, s.Cursor);
            }
            return;
        case Keys::Ins:
            InsertMode = InsertMode == 0 ? 1 : 0;
            ShowCursorShape();
            return;
        case Keys::Esc:
        case Keys::Enter: s.Done = true; return;
        case Keys::CtrlBackspace: s.EditText.Length = 0; s.Cursor = 1; return;
        case Keys::Backspace: Backspace(s); return;
        // The next key is typed as it is, so a control character can be entered, but only if it is
        // in Allowed.
        case Keys::CtrlP:
            ReadKeyCode();
            if (KeyCode != 0) TypeCharacter(s, static_cast<char>(KeyCode % 256));
            return;
        case Keys::Tab: TabKey(s); return;
        default: break;
    }
    // Extended keys not handled above end the edit, and KeyCode is left for the caller to act on.
    if (KeyCode >= Keys::FirstExtended && KeyCode <= Keys::LastExtended) {
        s.Done = true;
    } else {
        TypeCharacter(s, static_cast<char>(KeyCode % 256));
    }
}

}  // namespace

Text Replicate(std::string_view s, int n) {
    Text result;
    s = Leading(s, EditTextCapacity);
    if (s.empty()) return result;
    // The source is first cut to EditTextCapacity; an empty source gives empty text instead of
    // looping to no effect.
    for (int i = 0; i < n && result.Length < Text::Capacity; ++i) result.Append(s);
    return result;
}

// Cuts to n characters or pads with spaces to n: "abc" with 5 gives "abc  ".
Text FitText(std::string_view s, int n) {
    Text result(Leading(s, static_cast<size_t>(std::max(n, 0))));
    result.AppendRepeated(' ', n - result.Length);
    return result;
}

void OverwriteAt(std::string_view src, Text& s, int index) {
    // Writing past the end pads the gap with spaces first: "X" at 5 into "ab" gives "ab  X".
    // Characters past Text::Capacity are dropped.
    if (index > s.Length + 1) s.AppendRepeated(' ', index - 1 - s.Length);
    for (size_t i = 0; i < src.size(); ++i) {
        int position = index + static_cast<int>(i);
        if (position > Text::Capacity) break;
        s.At(position) = src[i];
        if (position > s.Length) s.Length = static_cast<uint8_t>(position);
    }
}

void EditLine(int column, int row, int capacity, std::string_view allowed, Text& text,
              uint8_t attr) {
    EditState s{};
    s.Column = column;
    s.Row = row;
    s.Capacity = capacity;
    s.Allowed.Length = 0;
    // An empty `allowed` admits printable ASCII, codes 32 to 126.
    if (allowed.empty()) {
        for (int c = 32; c <= 126; ++c) s.Allowed.AppendRepeated(static_cast<char>(c), 1);
    } else {
        s.Allowed.Assign(allowed);
    }
    s.Cursor = 1;
    s.EditText.Assign(Leading(text.View(), EditTextCapacity));
    s.Done = false;
    DirectWrite(column, row, attr, Replicate(" ", capacity));
    s.Redraw = true;
    ShowCursorShape();

    while (!s.Done) {
        if (s.Redraw) DirectWrite(column, row, attr, FitText(s.EditText, capacity));
        GotoXY(column + s.Cursor - 1, row);
        // Set again on every pass, so only a key that clears it skips the next redraw.
        s.Redraw = true;
        ReadKeyCode();
        HandleKey(s);
    }

    if (KeyCode == Keys::Esc) {
        KeyCode = Keys::EscapedEdit;
    } else {
        text = s.EditText;
    }
    // After Esc, `text` still holds the caller's value, so the field shows what it held before the
    // edit.
    DirectWrite(column, row, FieldAttr, FitText(text, capacity));
}

void Beep() { KitBeep(); }
