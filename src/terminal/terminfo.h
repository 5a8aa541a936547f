#pragma once
// The terminal's own description, read through ncurses' terminfo library
// alone. Kept behind these few calls: the library's header defines a macro
// for every capability name (`lines`, `bell`, `tab`, ...).

enum class TerminfoLoad : unsigned char { Loaded, Hardcopy, Unknown };

// Loads the description of `term` in place of any loaded before; `fd` is
// the terminal it describes (any descriptor will do for a test).
TerminfoLoad LoadTerminfo(const char* term, int fd);
// A string capability, or null where the description has none.
const char* TerminfoString(const char* name);
bool TerminfoFlag(const char* name);
// A numeric capability, or -1 where the description has none.
int TerminfoNumber(const char* name);
// A string capability with its parameters filled in (in a buffer of the
// library's, good until the next call); null for a null capability.
const char* TerminfoParam(const char* capability, int first, int second = 0);
