#pragma once
// Shared between the terminal layer's input and screen halves.

// Whether full-screen mode is active.
bool TerminalScreenActive();
// Whether the terminal is too small to show the screen (a note shows instead).
bool TerminalTooSmall();
// Shows the cell buffer and the cursor; curses sends only what changed.
void TerminalPresent();
// The terminal changed size: take the new size and draw everything again.
void TerminalResized();
// The byte the terminal declared as its erase key, read before any change.
unsigned char TerminalEraseChar();
// What terminfo lists for the Backspace key; null outside full-screen mode.
const char* TerminalBackspaceKey();
// Whether the locale speaks UTF-8.
bool TerminalUtf8();
// Locale, UTF-8 and the erase key, read once at start.
void KitInitScreenSide();
// Puts the terminal's input in the mode the key reader needs.
void TerminalRawInput();
