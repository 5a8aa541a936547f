#pragma once
// Keys from the terminal, for the PC keyboard's calls.

// Reads what the key reader takes from the environment and the session.
void InputStart();
// Whether a tone may sound for the key last read: for a paste only once.
bool ToneWanted();
