#pragma once
// The terminal's set-up and tear-down: the shell's modes, raw input, the
// full-screen page and the terminal's key modes, and the signals.
#include <csignal>
#include <cstdint>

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
// The signal that is to end the program, or 0.
int PendingEndSignal();
// Whether the shell's terminal modes were saved at start, and their erase character.
bool ShellModesSaved();
uint8_t ShellEraseChar();
// The shell's character that sends SIGINT, SIGQUIT or SIGTSTP; 0 for none.
uint8_t ShellSignalChar(int sig);
// Ctrl-Z read as a key: the terminal given back, the process group stopped,
// and after `fg` everything taken up again.
void SuspendByKey();
// The start-up's part of the session, in this order: the terminal on
// standard input made the controlling one, where no other session owns it;
// then the shell's modes saved, the handlers of the signals installed and
// those of a crash armed.
void TakeControllingTerminal();
void SessionStart();
