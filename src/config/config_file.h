#pragma once
// QV.CFG beside the program: finding it, reading the three formats, saving.
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_record.h"

// Long enough for any path the host can give us.
constexpr int ConfigPathCapacity = 4096;
extern char ConfigPath[ConfigPathCapacity];

std::string PathDirectory(std::string_view path);
std::string WithTrailingBackslash(std::string_view text);
// The configuration file's path for a program at `programPath`.
std::string ConfigPathFor(std::string_view programPath);

// The outcome of one checked file step: Number 0 means success. HostError
// is the failing call's own error code; Size the file's size for error 100.
struct IoFault {
    int Number;
    uint16_t Location;
    int HostError = 0;
    uint64_t Size = 0;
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
std::string FaultReason(const IoFault& fault);

// Ends the program with the runtime error line and the number as exit code;
// standard error gets the path and the reason in words.
[[noreturn]] void RuntimeError(IoFault fault);
