#include "config/config_file.h"

#include <algorithm>
#include <cstring>

#include "host/files.h"
#include "host/host_errors.h"
#include "host/own_file.h"
#include "pc/exit_codes.h"

char ConfigPath[ConfigPathCapacity] = "QV.CFG";

namespace {

// A path that begins with "/" is this system's own: there only "/" ends a
// directory part, and ":" or "\\" are characters of a name like any other.
bool IsHostPath(std::string_view path) { return !path.empty() && path[0] == '/'; }

bool IsDelimiter(char c, bool hostPath) {
    return hostPath ? c == '/' : c == '\0' || c == ':' || c == '\\' || c == '/';
}

bool IsDirectorySeparator(char c) { return c == '\\' || c == '/'; }

IoFault FaultFor(int hostError, IoDirection direction, uint16_t location) {
    return {ErrorNumberFor(hostError, direction), location, hostError};
}

// The separator a directory part needs at its end: a Unix directory gets a
// slash, a DOS one its backslash.
const char* SeparatorAfter(std::string_view text) {
    bool host = IsHostPath(text);
    if (text.empty() || IsDelimiter(text.back(), host)) return "";
    return host || text.find('/') != std::string_view::npos ? "/" : "\\";
}

// The fault a save that failed at `step` with host error `e` ends with.
IoFault SaveFault(int e, ReplaceStep step) {
    switch (step) {
        case ReplaceStep::None: return {};
        case ReplaceStep::Target: return FaultFor(e, IoDirection::Writing, AtSaveTarget);
        case ReplaceStep::Create: return FaultFor(e, IoDirection::Writing, AtSaveCreate);
        case ReplaceStep::Attributes: return FaultFor(e, IoDirection::Writing, AtSaveAttributes);
        case ReplaceStep::Write: return FaultFor(e, IoDirection::Writing, AtSaveWrite);
        // Data that may not have reached the disk is data not written.
        case ReplaceStep::Sync: return {ExitDiskWriteError, AtSaveSync, e};
        case ReplaceStep::Close: return {ExitDiskWriteError, AtSaveClose, e};
        case ReplaceStep::Link: return FaultFor(e, IoDirection::Writing, AtSaveLink);
        case ReplaceStep::Rename: return FaultFor(e, IoDirection::Writing, AtSaveRename);
        case ReplaceStep::DirectorySync: return {ExitDiskWriteError, AtSaveDirSync, e};
    }
    return {ExitAccessDenied, AtSaveTarget};
}

// The old layouts: header and reserved block as today, then the six colours
// those versions knew, then (1.10 only) the tagline style flag.
constexpr size_t OldReservedAt = 51, OldColoursAt = 115, OldStyleFlagAt = 121;
constexpr size_t OldColourCount = OldStyleFlagAt - OldColoursAt;
static_assert(OldReservedAt == offsetof(ConfigRecord, Reserved));
static_assert(OldColourCount <= ColourSlotCount);

void ConvertOldFormat(const uint8_t* old, bool hasStyleFlag) {
    std::memcpy(Config.Header, old, sizeof Config.Header);
    std::memcpy(Config.Reserved, old + OldReservedAt, sizeof Config.Reserved);
    std::memcpy(ColourSlots(), old + OldColoursAt, OldColourCount);
    uint8_t q = (!hasStyleFlag || old[OldStyleFlagAt] == 0) ? 1 : 0;
    OptionDefaults(q);
}

}  // namespace

std::string_view PathDirectory(std::string_view path) {
    bool host = IsHostPath(path);
    size_t i = path.size();
    while (i > 0 && !IsDelimiter(path[i - 1], host)) --i;
    if (i == 0) return {};
    size_t at = i - 1;
    // Pieces taken directly: substr's range check would bring in the C++ runtime.
    if (at == 0) return {path.data(), 1};
    char c = path[at];
    if (host || (IsDirectorySeparator(c) && path[at - 1] != ':')) return {path.data(), at};
    return {path.data(), at + 1};
}

void AppendCut(char* out, size_t capacity, std::string_view piece) {
    size_t length = std::strlen(out);
    size_t n = std::min(piece.size(), capacity - 1 - length);
    if (n > 0) std::memcpy(out + length, piece.data(), n);
    out[length + n] = '\0';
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

// Errors not listed are access denied.
int ErrorNumberFor(int hostError, IoDirection direction) {
    const HostError* h = FindHostError(hostError);
    if (!h) return ExitAccessDenied;
    return direction == IoDirection::Reading ? h->Reading : h->Writing;
}

IoFault FindConfigFile() {
    // Room to tell a whole longest path from a cut one; off the stack, which
    // holds no buffer over 4 KB.
    static char program[ConfigPathCapacity + 1];
    // Guessing the current directory could read or overwrite a stranger's file.
    if (int e = OwnExecutablePath(program, sizeof program)) return {ExitPathNotFound, AtOwnPath, e};
    ConfigPathFor(program, ConfigPath, sizeof ConfigPath);
    return {};
}

IoFault ReadConfigFile(const char* path, const char*& version) {
    version = nullptr;
    // A link that a save would refuse is not opened at start either.
    if (int e = MayFollowLinks(path)) return FaultFor(e, IoDirection::Reading, AtSizeQuery);
    switch (KindOfFile(path)) {
        case FileKind::None: return {};
        case FileKind::Regular: break;
        // A FIFO, a socket or a device would start the editor only to lose
        // every edit at the save: refused now, as a read-only file is.
        case FileKind::Special: return FaultFor(NotARegularFile, IoDirection::Reading, AtSizeQuery);
    }
    // One open for the size and the bytes: a save by another run in between
    // must not make the size of one file decide how the bytes of another are read.
    int fd = -1;
    uint64_t size = 0;
    if (int e = OpenToRead(path, fd, size)) return FaultFor(e, IoDirection::Reading, AtSizeQuery);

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
    if (int e = ReadAndClose(fd, data, want, got)) return FaultFor(e, IoDirection::Reading, location);
    if (got < want) return {ExitDiskReadError, AtShortRead, 0, size};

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

    // Every file a save writes begins with the header's length byte and text.
    const size_t mark = 1 + HeaderText.size();
    SaveOutcome saved = ReplaceFile(path, reinterpret_cast<const uint8_t*>(&Config), ConfigSize, mark);
    IoFault fault = SaveFault(saved.Error, saved.Step);
    fault.MayBeDamaged = saved.MayBeDamaged;
    return fault;
}

