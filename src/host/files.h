#pragma once
// The file services the configuration needs, on the host's file system.
// Every operation returns 0 on success or the errno value of its failure.
#include <cstddef>
#include <cstdint>

// Refusals of our own, where no system call failed: never errno values.
constexpr int NotARegularFile = -1;
constexpr int ReadOnlyFile = -2;

// Full path of the running executable. Returns its length, or 0 when it is
// unknown or does not fit, with errno telling why.
size_t OwnExecutablePath(char* out, size_t capacity);

// Opens the running program's file (found as OwnExecutablePath finds it) for
// reading and tells its size. Fails when it cannot be read, an execute-only
// file among them.
int OpenOwnExecutable(int& fd, uint64_t& size);
// Reads up to `count` bytes; `got` 0 means the end of the file.
int ReadSome(int fd, uint8_t* data, size_t count, size_t& got);
void CloseFile(int fd);

// True when the name is a regular file (symlinks followed); never fails.
bool RegularFileExists(const char* path);

// Opens for reading and writing (cannot hang on a FIFO), asks the size, closes.
// A file without any write permission bit is refused with ReadOnlyFile.
int QueryFileSize(const char* path, uint64_t& size);

// Opens for reading and writing, reads up to `count` bytes, closes.
// `got` tells how many arrived.
int ReadFilePrefix(const char* path, uint8_t* data, size_t count, size_t& got);

// Which step of a replacement failed, so callers can tell the sites apart.
enum class ReplaceStep : uint8_t { None, Target, Create, Write, Sync, Close, Link, Rename };

// Replaces the file at `path` (or the file a symlink there points to) by
// exactly `count` bytes: an unnamed file beside it, written in full, synced,
// linked under the temporary name TemporaryName() gives and renamed over.
// On failure the old file is untouched and no temporary remains. Where no
// file can be made beside it but the file itself is writable, it is
// rewritten in place. Leftovers of dead processes are removed first.
int ReplaceFile(const char* path, const uint8_t* data, size_t count, ReplaceStep& step);

// The temporary name for `name` used by process `pid`: "<name>.<pid>.tmp".
void TemporaryName(const char* name, long pid, char* out, size_t capacity);
