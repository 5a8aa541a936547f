#pragma once
// A crash gives the terminal back too. SEGV, BUS, FPE, ILL, TRAP, SYS and
// ABRT get a handler on a stack of its own that writes the bytes of a failed
// end (built once, beforehand), puts back the shell's terminal modes, hands
// the signal to the handler it replaced (a sanitizer's, which reports it)
// and raises it again, so the program still dies of it.
struct termios;

// Builds the bytes and installs the handler, once the terminal's
// description is loaded. `shellModes` are the modes to put back (null:
// none were saved); `keypadOff` and `pasteOff` end the key and paste modes
// (null where the terminal has none).
void ArmFatalSignals(const struct termios* shellModes, const char* keypadOff, const char* pasteOff);

// The full-screen modes were entered (true) or left: whether a crash must
// leave them.
void FatalSignalScreen(bool on);

// The cursor's shape was changed from the terminal's own (`reset` is what
// gives it back) or given back (null).
void FatalSignalShape(const char* reset);
