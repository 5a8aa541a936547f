#pragma once
// What a family of terminals is known to do where its description may not
// say so, found by the start of TERM: whether it takes bracketed paste
// without `BE`/`BD`, and its cursor shapes without `Ss`/`Se`.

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
};

// The family of a TERM value, or null for none (or no TERM).
const TerminalFamily* FindTerminalFamily(const char* term);
