#pragma once
// QV.CFG beside the program: finding it, reading the three formats, saving.
// Each step returns what went wrong; config_messages.h tells the user.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config_record.h"

// Long enough for any path the host can give us.
constexpr int ConfigPathCapacity = 4096;
extern char ConfigPath[ConfigPathCapacity];

// The directory part of `path`: a leading piece of it.
std::string_view PathDirectory(std::string_view path);
// `text` with the separator that ends a directory part where it lacks one,
// into `out`, cut to its capacity. Texts are built in place: the program
// carries no string library. It keeps the DOS name, but a Unix directory
// gets the slash its paths need, and only a DOS one its backslash.
void WithTrailingBackslash(std::string_view text, char* out, size_t capacity);
// The configuration file's path for a program at `programPath`, cut likewise.
void ConfigPathFor(std::string_view programPath, char* out, size_t capacity);
// Appends to the text in `out` what fits and keeps it terminated.
void AppendCut(char* out, size_t capacity, std::string_view piece);

// One location per checked step, so the error line tells which one failed.
enum IoLocation : uint16_t {
    AtOwnPath = 0x0042,
    AtSizeQuery = 0x00C4,
    AtReadV100 = 0x0131,
    AtReadV110 = 0x0187,
    AtReadRecord = 0x01E2,
    AtShortRead = 0x0209,
    AtSaveTarget = 0x0352,
    AtSaveCreate = 0x0377,
    AtSaveAttributes = 0x0385,
    AtSaveWrite = 0x03A1,
    AtSaveSync = 0x03C8,
    AtSaveClose = 0x03E6,
    AtSaveLink = 0x03F9,
    AtSaveRename = 0x040B,
    AtSaveDirSync = 0x041C,
};

// The outcome of one checked file step: Number is the runtime error number,
// one of ExitCode's, and 0 means success. HostError is the failing call's own
// error code; Size the file's size for error 100.
// MayBeDamaged: a write in place failed and the old bytes could not be put back.
struct IoFault {
    int Number;
    uint16_t Location;
    int HostError = 0;
    uint64_t Size = 0;
    bool MayBeDamaged = false;
};

enum class IoDirection : uint8_t { Reading, Writing };
// The DOS-style error number for a host error code.
int ErrorNumberFor(int hostError, IoDirection direction);

// Sets ConfigPath from the program's own path; a program whose path is
// unknown has no directory of its own to find it in.
IoFault FindConfigFile();
// Reads `path` into Config as LoadConfig does. `version` is set to "1.00" or
// "1.10" after a conversion, otherwise left null.
IoFault ReadConfigFile(const char* path, const char*& version);
// Sets the header and writes Config to `path`, replacing what was there.
IoFault WriteConfigFile(const char* path);
