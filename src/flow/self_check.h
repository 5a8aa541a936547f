#pragma once
// The program's look at its own file before anything else is shown.

// Warns and waits for a key when the program file no longer matches the
// seal written when it was built. Reads no other file.
void CheckProgramFile();
