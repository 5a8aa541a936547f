#pragma once
// Shared between the terminal layer's files: the screen (what the terminal
// shows), the session (set-up, tear-down, signals) and the key reader.
#include <csignal>
#include <cstdint>

// --- the screen (terminal_screen.cpp) ---------------------------------------------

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
// Whether the terminal has a separate full-screen page.
bool TerminalHasAlternateScreen();
// A capability string of the loaded description, or null.
const char* TerminalString(const char* name);

// --- the session (terminal_session.cpp) -------------------------------------------

// Puts the terminal's input in the mode the key reader needs, with the
// terminal's key and paste modes.
void TerminalRawInput();
// Gives the shell's modes back after a key read outside full-screen mode.
void RestoreCookedInput();
// Acts on the signals noted since the last look: ends, stops, resizes.
void HandleSignals();
// Gives the terminal back and ends as the signal asks (SIGINT: Ctrl-Break).
[[noreturn]] void EndBySignal(int sig);
// The signal mask while waiting for a key: the program's signals let through.
const sigset_t* KeyWaitMask();
// Whether the shell's terminal modes were saved at start, and their erase character.
bool ShellModesSaved();
uint8_t ShellEraseChar();

// --- the key reader (terminal_input.cpp) -------------------------------------------

// Reads what the key reader takes from the environment.
void KitInitInputSide();
