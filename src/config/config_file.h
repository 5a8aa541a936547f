#pragma once
// QV.CFG beside the program: finding it, reading the three formats, saving.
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
// carries no string library.
void WithTrailingBackslash(std::string_view text, char* out, size_t capacity);
// The configuration file's path for a program at `programPath`, cut likewise.
void ConfigPathFor(std::string_view programPath, char* out, size_t capacity);

// The outcome of one checked file step: Number 0 means success. HostError
// is the failing call's own error code; Size the file's size for error 100.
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

// Reads `path` into Config as LoadConfig does. `version` is set to "1.00" or
// "1.10" after a conversion, otherwise left null.
IoFault ReadConfigFile(const char* path, const char*& version);
// Sets the header and writes Config to `path`, replacing what was there.
IoFault WriteConfigFile(const char* path);

void ShowVersionNotice(const char* version);
void LoadConfig();
void SaveConfig();

// What went wrong, in words, from the failing call's own error.
struct ReasonText {
    char Text[200] = {};
};
ReasonText FaultReason(const IoFault& fault);

// Ends the program with the runtime error line and the number as exit code;
// standard error gets the path and the reason in words.
[[noreturn]] void RuntimeError(IoFault fault);
