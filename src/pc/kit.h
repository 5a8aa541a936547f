#pragma once
// The keyboard, screen-mode and sound services the program relies on, in PC
// terms. The terminal layer implements them; tests substitute a scripted one.

// Blocking. An extended key arrives as 0, and its scan code on the next call,
// which then does not wait. A pending Ctrl-Break ends the program here.
int KitReadKey();
// True when a key (or the kept scan code) is waiting; never waits.
bool KitKeyPressed();
// Whether a Shift key was held with the last key read (or is held now, where
// the terminal can tell).
bool KitShiftHeld();
// A short 100 Hz tone, or the terminal bell.
void KitBeep();
// Whether the display is monochrome: it shows fewer than 8 colours.
bool KitDisplayIsMono();
// Enters the full-screen text mode: all cells blank in attribute 7.
void KitEnterTextMode(bool mono);
// Gives the user's screen back. Harmless when not in full-screen mode. Where
// the terminal has no separate full-screen page the picture stays, and what
// is printed next goes on the line below it.
void KitLeaveTextMode();
// The normal end: leaves full-screen mode; where the terminal has no separate
// full-screen page, the screen is then blank in the terminal's own colours
// with the cursor top left.
void KitClearScreen();
// Starts the kit before anything else runs: locale, signal hooks.
void KitInit();
