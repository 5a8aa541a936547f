#pragma once
// What a family of terminals is known to do where its description may not
// say so, found by the start of TERM: whether it takes bracketed paste
// without `BE`/`BD`, its cursor shapes without `Ss`/`Se`, and whether its
// keys need the keypad's application mode.

// A terminal's cursor shapes, as the bytes that set them.
struct CursorShapeBytes {
    const char* Insert;     // a steady underline
    const char* Overwrite;  // a steady block
    const char* Reset;      // the shape the user had
};

struct TerminalFamily {
    const char* TermPrefix;
    bool BracketedPaste;      // honours ESC [ ? 2004 h; an older terminal may print it
    CursorShapeBytes Shapes;  // all null where none is known
    // Its keys need the keypad's application mode (the entry's ESC =);
    // elsewhere the keypad stays numeric.
    bool ApplicationKeypad = false;
    // A variable the terminal sets, which tells it under any TERM; or null.
    const char* Variable = nullptr;
};

// The family of a TERM value, or null for none (or no TERM).
const TerminalFamily* FindTerminalFamily(const char* term);
// Whether the terminal needs the keypad's application mode: the family of
// its TERM, or one whose variable `lookup` (such as getenv) finds set.
bool NeedsApplicationKeypad(const char* term, const char* (*lookup)(const char* name));
