#include "config/config_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/files.h"
#include "host/own_file.h"
#include "host/quote.h"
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
    AtSaveAttributes = 0x0385,
    AtSaveWrite = 0x03A1,
    AtSaveSync = 0x03C8,
    AtSaveClose = 0x03E6,
    AtSaveLink = 0x03F9,
    AtSaveRename = 0x040B,
    AtSaveDirSync = 0x041C,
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

// A path that begins with "/" is this system's own: there only "/" ends a
// directory part, and ":" or "\\" are characters of a name like any other.
bool IsHostPath(std::string_view path) { return !path.empty() && path[0] == '/'; }

bool IsDelimiter(char c, bool hostPath) {
    return hostPath ? c == '/' : c == '\0' || c == ':' || c == '\\' || c == '/';
}

bool IsDirectorySeparator(char c) { return c == '\\' || c == '/'; }

// A host error code: the DOS error number it stands for when reading and
// when writing, and what it means in a user's words.
struct HostError {
    int Error;
    int Reading;
    int Writing;
    const char* Words;
};

constexpr HostError HostErrors[] = {
    {NotARegularFile, AccessDenied, AccessDenied, "is not a regular file"},
    {ReadOnlyFile, AccessDenied, AccessDenied, "the file is read-only"},
    {ForeignLink, AccessDenied, AccessDenied, "a symbolic link of another user in a shared directory, not followed"},
    {TargetChanged, AccessDenied, AccessDenied, "the file changed while it was being saved"},
    {LinkedInSharedDirectory, AccessDenied, AccessDenied,
     "a file with other links in a shared directory, which cannot be replaced and is not written in place"},
    {ENOENT, FileNotFound, FileNotFound, "no such file or directory"},
    {ENOTDIR, PathNotFound, PathNotFound, "a part of the path is not a directory"},
    {ELOOP, PathNotFound, PathNotFound, "too many levels of symbolic links"},
    {ENAMETOOLONG, PathNotFound, PathNotFound, "the path is too long"},
    {EMFILE, TooManyOpenFiles, TooManyOpenFiles, "too many open files"},
    {ENFILE, TooManyOpenFiles, TooManyOpenFiles, "too many open files in the system"},
    {EACCES, AccessDenied, AccessDenied, "permission denied"},
    {EPERM, AccessDenied, AccessDenied, "operation not permitted"},
    {EROFS, AccessDenied, AccessDenied, "the file system is read-only"},
    {EISDIR, AccessDenied, AccessDenied, "is a directory"},
    {ETXTBSY, AccessDenied, AccessDenied, "the file is in use"},
    {EBUSY, AccessDenied, AccessDenied, "the file is in use"},
    {EEXIST, AccessDenied, AccessDenied, "a file of that name is in the way"},
    {ENOSPC, DiskWriteError, DiskWriteError, "the disk is full"},
    {EDQUOT, DiskWriteError, DiskWriteError, "the disk quota is used up"},
    {EFBIG, DiskWriteError, DiskWriteError, "the file is too large"},
    {EXDEV, DiskWriteError, DiskWriteError, "the temporary file is on another file system"},
    {ENXIO, DriveNotReady, DriveNotReady, "the device is not there"},
    {ENODEV, DriveNotReady, DriveNotReady, "the device is not there"},
    {ENOMEDIUM, DriveNotReady, DriveNotReady, "no medium in the drive"},
    {EIO, ReadFault, WriteFault, "input/output error"},
};

// Errors not listed are access denied, in the system's own words.
const HostError* FindHostError(int error) {
    for (const HostError& h : HostErrors)
        if (h.Error == error) return &h;
    return nullptr;
}

IoFault FaultFor(int hostError, IoDirection direction, uint16_t location) {
    return {ErrorNumberFor(hostError, direction), location, hostError};
}

void WordsFor(int error, char* out, size_t capacity) {
    if (const HostError* h = FindHostError(error)) {
        std::snprintf(out, capacity, "%s", h->Words);
        return;
    }
    std::snprintf(out, capacity, "%s", std::strerror(error));
    out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
}

// The separator a directory part needs at its end: a Unix directory gets a
// slash, a DOS one its backslash.
const char* SeparatorAfter(std::string_view text) {
    bool host = IsHostPath(text);
    if (text.empty() || IsDelimiter(text.back(), host)) return "";
    return host || text.find('/') != std::string_view::npos ? "/" : "\\";
}

// Appends what fits and keeps `out` terminated.
void AppendCut(char* out, size_t capacity, std::string_view piece) {
    size_t length = std::strlen(out);
    size_t n = std::min(piece.size(), capacity - 1 - length);
    if (n > 0) std::memcpy(out + length, piece.data(), n);
    out[length + n] = '\0';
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
        case ReplaceStep::Sync: return {DiskWriteError, AtSaveSync, e};
        case ReplaceStep::Close: return {DiskWriteError, AtSaveClose, e};
        case ReplaceStep::Link: return FaultFor(e, IoDirection::Writing, AtSaveLink);
        case ReplaceStep::Rename: return FaultFor(e, IoDirection::Writing, AtSaveRename);
        case ReplaceStep::DirectorySync: return {DiskWriteError, AtSaveDirSync, e};
    }
    return {AccessDenied, AtSaveTarget};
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
    const HostError* h = FindHostError(hostError);
    if (!h) return AccessDenied;
    return direction == IoDirection::Reading ? h->Reading : h->Writing;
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

    // Every file a save writes begins with the header's length byte and text.
    const size_t mark = 1 + HeaderText.size();
    SaveOutcome saved = ReplaceFile(path, reinterpret_cast<const uint8_t*>(&Config), ConfigSize, mark);
    IoFault fault = SaveFault(saved.Error, saved.Step);
    fault.MayBeDamaged = saved.MayBeDamaged;
    return fault;
}

void ShowVersionNotice(const char* version) {
    std::printf("Version %s Config File Read\n\nPress Any Key\n", version);
    std::fflush(stdout);
    // The whole key counts, an extended key's scan code included.
    if (KitReadKey() == 0 && KitKeyPressed()) KitReadKey();
}

void LoadConfig() {
    // Room to tell a whole longest path from a cut one; off the stack, which
    // holds no buffer over 4 KB.
    static char program[ConfigPathCapacity + 1];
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
    else if (fault.Location == AtSaveDirSync)
        std::snprintf(reason.Text, sizeof reason.Text,
                      "the new file is in place but may not survive a power loss (%s)", words);
    else if (fault.Location == AtOwnPath)
        std::snprintf(reason.Text, sizeof reason.Text, "cannot learn where the program itself is (%s)", words);
    else
        std::snprintf(reason.Text, sizeof reason.Text, "%s", words);
    if (fault.MayBeDamaged)
        AppendCut(reason.Text, sizeof reason.Text,
                  "; putting the old contents back failed too, so the file may be damaged");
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
        // The path is the user's (any directory name will do): quoted, none
        // of its bytes reaches the terminal as they are.
        static char quoted[4 * ConfigPathCapacity + 3];
        QuoteName(ConfigPath, LocaleCharset(), quoted, sizeof quoted);
        std::fprintf(stderr, "qvconfig: %s: %s\n", quoted, FaultReason(fault).Text);
    }
    std::exit(fault.Number);
}
