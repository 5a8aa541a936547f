#pragma once
// The file services the configuration needs, on the host's file system.
// Every operation returns 0 on success or the errno value of its failure.
#include <cstddef>
#include <cstdint>

// Refusals of our own, where no system call failed: never errno values.
constexpr int NotARegularFile = -1;
constexpr int ReadOnlyFile = -2;
// A symbolic link in a sticky directory that everyone may write, owned by
// neither the user nor the directory's owner: someone else may have put it
// there to make the save overwrite a file of their choosing.
constexpr int ForeignLink = -3;
// The file a link leads to is not the one the system reaches through it.
constexpr int TargetChanged = -4;
// A file with other names (hard links) in a sticky directory that everyone
// may write, which could not be replaced: someone else may have linked a
// file of theirs there, so it is never written in place.
constexpr int LinkedInSharedDirectory = -5;

// Reads up to `count` bytes; `got` 0 means the end of the file.
int ReadSome(int fd, uint8_t* data, size_t count, size_t& got);
void CloseFile(int fd);

// What a name is, symlinks followed; never fails. A name that cannot be
// looked up counts as None, and so does a directory. Special: a FIFO, a
// socket, a device.
enum class FileKind : uint8_t { None, Regular, Special };
FileKind KindOfFile(const char* path);

// 0 when the symbolic links at `path`, if any, may be followed; ForeignLink
// where one of them is another user's in a shared directory, which a save
// refuses too. Any other trouble is left to the open that follows.
int MayFollowLinks(const char* path);

// Opens for reading and writing (cannot hang on a FIFO) and tells the size
// of the file opened: the bytes ReadAndClose reads next come from that same
// file, whatever is renamed over its name meanwhile. A file without any
// write permission bit is refused with ReadOnlyFile.
int OpenToRead(const char* path, int& fd, uint64_t& size);

// Reads up to `count` bytes from the start of a file OpenToRead opened, and
// closes it. `got` tells how many arrived.
int ReadAndClose(int fd, uint8_t* data, size_t count, size_t& got);

// Which step of a save failed, so callers can tell the sites apart.
enum class ReplaceStep : uint8_t {
    None, Target, Create, Attributes, Write, Sync, Close, Link, Rename, DirectorySync
};

struct SaveOutcome {
    int Error = 0;  // 0: saved
    ReplaceStep Step = ReplaceStep::None;
    // A write in place failed part-way and the old bytes could not be put back.
    bool MayBeDamaged = false;
};

// Saves exactly `count` bytes at `path` (or in the file a symlink there
// points to). The first `mark` bytes are those that every file these saves
// write begins with; they tell our own leftovers from the user's files.
//
// Normally an unnamed file beside it takes the old file's owner, group,
// permissions and attributes, is written in full, synced, given the
// temporary name TemporaryName() makes, renamed over the old file, and the
// directory synced; on failure the old file is untouched and no temporary
// remains. A new file gets what the umask or the directory's default ACL
// give it. The file itself is rewritten instead, its old bytes put back if
// the write fails part-way, where no file can be made or renamed beside it
// but the file itself is writable, where the new file cannot take the old
// one's owner or group, where the directory's names cannot change
// (append-only, immutable), and where it has other names (hard links) that
// must see the change; but never a file with other names in a sticky
// directory that everyone may write. Leftovers of saves that never finished
// are removed first.
SaveOutcome ReplaceFile(const char* path, const uint8_t* data, size_t count, size_t mark);

// The temporary name for `name` numbered `number` (a save uses its process
// id): "<name>.<number>.tmp".
void TemporaryName(const char* name, long number, char* out, size_t capacity);
