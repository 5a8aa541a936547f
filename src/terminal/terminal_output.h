#pragma once
// The way out to the terminal: every byte the writer sends leaves here,
// through a descriptor of the program's own opened on the terminal without
// blocking, so the shell's descriptor keeps its flags. When the terminal
// stops reading, the output waits for room under the key wait's signal mask:
// the signals that end the program interrupt every wait, and one that comes
// is acted on at once, also in the middle of a frame. Nothing here spins.
#include <cstddef>

// Opens the program's own descriptor on the terminal of standard output.
// Until then, and where that cannot be done, standard output is used.
void TerminalOutputOpen();
// That descriptor, which never blocks; -1 where standard output is used.
int TerminalOwnDescriptor();
// Sends all of `bytes`, unless the terminal is gone or the end gave up.
void TerminalOutputWrite(const char* bytes, size_t count);
// The program is ending: from the first call on, output gives up once about
// a second has passed, so a terminal that stops reading cannot hold the end.
void TerminalOutputEnding();
