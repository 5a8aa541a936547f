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
// What terminfo lists for the Backspace key; null outside full-screen mode.
const char* TerminalBackspaceKey();
// Whether the locale speaks UTF-8.
bool TerminalUtf8();
// Locale and UTF-8, read once at start; refuses a terminal that cannot show the screen.
void KitInitScreenSide();
// Puts the terminal's input in the mode the key reader needs.
void TerminalRawInput();
