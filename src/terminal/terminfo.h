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
// Whether a parametrized string can be filled in with numbers. The library
// reads a parameter that the string pops as a string (`%s` with any flags,
// width or precision, `%l`) as a pointer, so such a string would crash it;
// so would one it reads past its end. Both count as unusable.
bool ParametersAreNumbers(const char* capability);
// A parametrized string capability to be filled in with numbers, or null
// where the description has none or an unusable one.
const char* TerminfoNumericString(const char* name);
// A string capability with its parameters filled in (in a buffer of the
// library's, good until the next call); null for a null or unusable capability.
const char* TerminfoParam(const char* capability, int first, int second = 0);
