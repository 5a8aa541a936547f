#include "config/config_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/files.h"
#include "pc/kit.h"

char ConfigPath[ConfigPathCapacity] = "QV.CFG";

namespace {

constexpr uint16_t LocationSegment = 0x1A2F;

// One location per checked step, so the error line tells which one failed.
enum Location : uint16_t {
    AtOwnPath = 0x0042,
    AtSizeQuery = 0x00C4,
    AtReadV100 = 0x0131,
    AtReadV110 = 0x0187,
    AtReadRecord = 0x01E2,
    AtShortRead = 0x0209,
    AtSaveTarget = 0x0352,
    AtSaveCreate = 0x0377,
    AtSaveWrite = 0x03A1,
    AtSaveSync = 0x03C8,
    AtSaveClose = 0x03E6,
    AtSaveLink = 0x03F9,
    AtSaveRename = 0x040B,
};

constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int DiskReadError = 100;
constexpr int DiskWriteError = 101;
constexpr int DriveNotReady = 152;
constexpr int WriteFault = 160;
constexpr int ReadFault = 161;

bool IsDelimiter(char c) {
    return c == '\0' || c == ':' || c == '\\' || c == '/';
}

bool IsDirectorySeparator(char c) { return c == '\\' || c == '/'; }

IoFault FaultFor(int hostError, IoDirection direction, uint16_t location) {
    return {ErrorNumberFor(hostError, direction), location, hostError};
}

struct ErrorWords {
    int Error;
    const char* Words;
};

// The host's own messages, said the way a user would.
constexpr ErrorWords PlainWords[] = {
    {NotARegularFile, "is not a regular file"},
    {ReadOnlyFile, "the file is read-only"},
    {ENOENT, "no such file or directory"},
    {ENOTDIR, "a part of the path is not a directory"},
    {ELOOP, "too many levels of symbolic links"},
    {ENAMETOOLONG, "the path is too long"},
    {EMFILE, "too many open files"},
    {ENFILE, "too many open files in the system"},
    {EACCES, "permission denied"},
    {EPERM, "operation not permitted"},
    {EROFS, "the file system is read-only"},
    {EISDIR, "is a directory"},
    {ETXTBSY, "the file is in use"},
    {EBUSY, "the file is in use"},
    {EEXIST, "a file of that name is in the way"},
    {ENOSPC, "the disk is full"},
    {EDQUOT, "the disk quota is used up"},
    {EFBIG, "the file is too large"},
    {EXDEV, "the temporary file is on another file system"},
    {ENXIO, "the device is not there"},
    {ENODEV, "the device is not there"},
    {ENOMEDIUM, "no medium in the drive"},
    {EIO, "input/output error"},
};

void WordsFor(int error, char* out, size_t capacity) {
    for (const ErrorWords& w : PlainWords) {
        if (w.Error == error) {
            std::snprintf(out, capacity, "%s", w.Words);
            return;
        }
    }
    std::snprintf(out, capacity, "%s", std::strerror(error));
    out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
}

// The separator a directory part needs at its end: a Unix directory gets a
// slash, a DOS one its backslash.
const char* SeparatorAfter(std::string_view text) {
    if (text.empty() || IsDelimiter(text.back())) return "";
    return text.find('/') != std::string_view::npos ? "/" : "\\";
}

// Appends what fits and keeps `out` terminated.
void AppendCut(char* out, size_t capacity, std::string_view piece) {
    size_t length = std::strlen(out);
    size_t n = std::min(piece.size(), capacity - 1 - length);
    if (n > 0) std::memcpy(out + length, piece.data(), n);
    out[length + n] = '\0';
}

void ConvertOldFormat(const uint8_t* old, bool hasStyleFlag) {
    std::memcpy(Config.Header, old, sizeof Config.Header);
    std::memcpy(Config.Reserved, old + 51, sizeof Config.Reserved);
    for (int slot = 1; slot <= ColourSlotCount; ++slot) ColourSlot(slot) = old[115 + slot - 1];
    uint8_t q = (!hasStyleFlag || old[121] == 0) ? 1 : 0;
    OptionDefaults(q);
}

}  // namespace

std::string_view PathDirectory(std::string_view path) {
    size_t i = path.size();
    while (i > 0 && !IsDelimiter(path[i - 1])) --i;
    if (i == 0) return {};
    size_t at = i - 1;
    // Pieces taken directly: substr's range check would bring in the C++ runtime.
    if (at == 0) return {path.data(), 1};
    char c = path[at];
    if (IsDirectorySeparator(c) && path[at - 1] != ':') return {path.data(), at};
    return {path.data(), at + 1};
}

void WithTrailingBackslash(std::string_view text, char* out, size_t capacity) {
    if (capacity == 0) return;
    out[0] = '\0';
    AppendCut(out, capacity, text);
    AppendCut(out, capacity, SeparatorAfter(text));
}

void ConfigPathFor(std::string_view programPath, char* out, size_t capacity) {
    if (capacity == 0) return;
    WithTrailingBackslash(PathDirectory(programPath), out, capacity);
    AppendCut(out, capacity, "QV.CFG");
}

int ErrorNumberFor(int hostError, IoDirection direction) {
    switch (hostError) {
        case ENOENT: return FileNotFound;
        case ENOTDIR: case ELOOP: case ENAMETOOLONG: return PathNotFound;
        case EMFILE: case ENFILE: return TooManyOpenFiles;
        case EACCES: case EPERM: case EROFS: case EISDIR:
        case ETXTBSY: case EBUSY: case EEXIST: return AccessDenied;
        case ENOSPC: case EDQUOT: case EFBIG: case EXDEV: return DiskWriteError;
        case ENXIO: case ENODEV: case ENOMEDIUM: return DriveNotReady;
        case EIO: return direction == IoDirection::Reading ? ReadFault : WriteFault;
        default: return AccessDenied;
    }
}

IoFault ReadConfigFile(const char* path, const char*& version) {
    version = nullptr;
    if (!RegularFileExists(path)) return {};
    uint64_t size = 0;
    if (int e = QueryFileSize(path, size)) return FaultFor(e, IoDirection::Reading, AtSizeQuery);

    uint16_t sizeClass = static_cast<uint16_t>(size & 0xFFFF);
    size_t want = ConfigSize;
    uint16_t location = AtReadRecord;
    if (sizeClass == ConfigV100Size) {
        want = ConfigV100Size;
        location = AtReadV100;
    } else if (sizeClass == ConfigV110Size) {
        want = ConfigV110Size;
        location = AtReadV110;
    }
    uint8_t data[ConfigSize] = {};
    size_t got = 0;
    if (int e = ReadFilePrefix(path, data, want, got)) return FaultFor(e, IoDirection::Reading, location);
    if (got < want) return {DiskReadError, AtShortRead, 0, size};

    if (want == ConfigSize) {
        std::memcpy(&Config, data, ConfigSize);
    } else {
        ConvertOldFormat(data, want == ConfigV110Size);
        version = want == ConfigV100Size ? "1.00" : "1.10";
    }
    return {};
}

IoFault WriteConfigFile(const char* path) {
    Config.Header[0] = static_cast<uint8_t>(HeaderText.size());
    std::memcpy(Config.Header + 1, HeaderText.data(), HeaderText.size());

    ReplaceStep step = ReplaceStep::None;
    int e = ReplaceFile(path, reinterpret_cast<const uint8_t*>(&Config), ConfigSize, step);
    switch (step) {
        case ReplaceStep::None: return {};
        case ReplaceStep::Target: return FaultFor(e, IoDirection::Writing, AtSaveTarget);
        case ReplaceStep::Create: return FaultFor(e, IoDirection::Writing, AtSaveCreate);
        case ReplaceStep::Write: return FaultFor(e, IoDirection::Writing, AtSaveWrite);
        // Data that may not have reached the disk is data not written.
        case ReplaceStep::Sync: return {DiskWriteError, AtSaveSync, e};
        case ReplaceStep::Close: return {DiskWriteError, AtSaveClose, e};
        case ReplaceStep::Link: return FaultFor(e, IoDirection::Writing, AtSaveLink);
        case ReplaceStep::Rename: return FaultFor(e, IoDirection::Writing, AtSaveRename);
    }
    return {AccessDenied, AtSaveTarget};
}

void ShowVersionNotice(const char* version) {
    std::printf("Version %s Config File Read\n\nPress Any Key\n", version);
    std::fflush(stdout);
    // The whole key counts, an extended key's scan code included.
    if (KitReadKey() == 0 && KitKeyPressed()) KitReadKey();
}

void LoadConfig() {
    char program[ConfigPathCapacity + 1];  // room to tell a whole longest path from a cut one
    // Guessing the current directory could read or overwrite a stranger's file.
    if (OwnExecutablePath(program, sizeof program) == 0) RuntimeError({PathNotFound, AtOwnPath, errno});
    ConfigPathFor(program, ConfigPath, sizeof ConfigPath);

    const char* version = nullptr;
    IoFault fault = ReadConfigFile(ConfigPath, version);
    if (fault.Number != 0) RuntimeError(fault);
    if (version) ShowVersionNotice(version);
}

void SaveConfig() {
    IoFault fault = WriteConfigFile(ConfigPath);
    if (fault.Number != 0) RuntimeError(fault);
}

ReasonText FaultReason(const IoFault& fault) {
    ReasonText reason;
    if (fault.Number == DiskReadError && fault.Location == AtShortRead) {
        std::snprintf(reason.Text, sizeof reason.Text, "too short to be a configuration file (%llu bytes)",
                      static_cast<unsigned long long>(fault.Size));
        return reason;
    }
    char words[128];
    WordsFor(fault.HostError, words, sizeof words);
    if (fault.Location == AtSaveSync)
        std::snprintf(reason.Text, sizeof reason.Text, "the data could not be flushed to the disk (%s)", words);
    else if (fault.Location == AtOwnPath)
        std::snprintf(reason.Text, sizeof reason.Text, "cannot learn where the program itself is (%s)", words);
    else
        std::snprintf(reason.Text, sizeof reason.Text, "%s", words);
    return reason;
}

void RuntimeError(IoFault fault) {
    KitLeaveTextMode();
    std::printf("Runtime error %03d at %04X:%04X.\n", fault.Number, LocationSegment, fault.Location);
    std::fflush(stdout);
    // The line above is what scripts read; this one is for the person.
    if (fault.Location == AtOwnPath) {
        std::fprintf(stderr, "qvconfig: %s\n", FaultReason(fault).Text);
    } else {
        std::fprintf(stderr, "qvconfig: %s: %s\n", ConfigPath, FaultReason(fault).Text);
    }
    std::exit(fault.Number);
}
