#pragma once
// The file services the configuration needs, on the host's file system.
// Every operation returns 0 on success or the errno value of its failure.
#include <cstddef>
#include <cstdint>

// Full path of the running executable, empty when unknown. Returns its length.
size_t OwnExecutablePath(char* out, size_t capacity);

// Maps the running program's file (found as OwnExecutablePath finds it) for
// reading. Fails when it cannot be read, an execute-only file among them.
int MapOwnExecutable(const uint8_t*& data, size_t& size);
void UnmapFile(const uint8_t* data, size_t size);

// True when the name is a regular file (symlinks followed); never fails.
bool RegularFileExists(const char* path);

// Opens for reading and writing (cannot hang on a FIFO), asks the size, closes.
// A file without any write permission bit is refused with EACCES.
int QueryFileSize(const char* path, uint64_t& size);

// Opens for reading and writing, reads up to `count` bytes, closes.
// `got` tells how many arrived.
int ReadFilePrefix(const char* path, uint8_t* data, size_t count, size_t& got);

// Which step of a replacement failed, so callers can tell the sites apart.
enum class ReplaceStep : uint8_t { None, Target, Create, Write, Sync, Close, Rename };

// Replaces the file at `path` (or the file a symlink there points to) by
// exactly `count` bytes: temporary file beside it, written in full, synced,
// renamed over. On failure the old file is untouched and no temporary remains.
int ReplaceFile(const char* path, const uint8_t* data, size_t count, ReplaceStep& step);
