#pragma once
// What the terminal shows: its description, its size, the cell buffer laid
// out on its lines, the "too small" note and the bell.

// Whether full-screen mode is active.
bool TerminalScreenActive();
// Whether the terminal is too small to show the screen (a note shows instead).
bool TerminalTooSmall();
// Shows the cell buffer and the cursor; only what changed is sent.
void TerminalPresent();
// The terminal changed size: take the new size and draw everything again.
void TerminalResized();
// What terminfo lists for the Backspace key, or null.
const char* TerminalBackspaceKey();
// Whether the locale speaks UTF-8.
bool TerminalUtf8();
// Whether, without UTF-8, the bytes 0x80-0x9F are 8-bit controls.
bool TerminalRawC1();
// The character set from the locale, and the terminal's description; ends
// the program with one line on stderr when the terminal cannot show the screen.
void TerminalLoad();
// Full-screen mode in the writer: the description's colours, the size.
void ScreenOpen(bool mono);
// Where the picture stays on the user's screen (no alternate screen), it is
// shown as it stands and the cursor goes below it for the line that follows.
void ScreenShowLast();
void ScreenClose();
// A capability string of the loaded description, or null.
const char* TerminalString(const char* name);
