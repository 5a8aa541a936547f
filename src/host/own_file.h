#pragma once
// The running program's own file: where it lies, and reading it.
#include <cstddef>
#include <cstdint>

// Learns which file holds the running program. Done once, at start, so that
// a relative name the loader was given still resolves as it was meant; the
// functions below do it themselves if nobody did.
void FindOwnFile();

// Full path of the running program's file. Returns 0, or the errno value
// of why it is unknown or does not fit.
int OwnExecutablePath(char* out, size_t capacity);

// The file found is no longer the one the program runs from.
constexpr int OwnFileReplaced = -5;

// Opens the file the program runs from for reading and tells its size: the
// running file itself, even if it was deleted or another put in its place.
// EACCES for an execute-only file, ENOENT where the file is unknown.
int OpenOwnExecutable(int& fd, uint64_t& size);
// Whether OpenOwnExecutable's failure `e` leaves the file unknown rather than
// damaged. A file we may not open, such as an execute-only one, tells
// nothing, nor does one that cannot be found, nor an open refused for want of
// descriptors or memory, which says something about the system, not the file.
bool SaysNothingOfTheFile(int e);
