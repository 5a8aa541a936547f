#include "host/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr int MaxLinkDepth = 40;
// A leftover younger than this may belong to a save on another machine that
// shares the directory, where locks do not reach (NFS mounted nolock).
constexpr time_t LeftoverAge = 60 * 60;
// How many of a leftover's first bytes are compared with ours.
constexpr size_t MarkLimit = 256;
// The most bytes a write in place can put back; a save writes far fewer.
constexpr size_t InPlaceLimit = 4096;
// Temporary names after the first, the process id, are numbered above any
// process id (the kernel's highest pid_max), so they meet no other save's first.
constexpr long PidLimit = 4194304;
constexpr int NameTries = 4;

// Repeats a call that a signal interrupted. close() is never repeated: on
// Linux its descriptor is gone however it returns.
template <typename Call>
auto Retried(Call call) {
    decltype(call()) r;
    do r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

int OpenReadWrite(const char* path, int& fd) {
    // O_NONBLOCK keeps a FIFO put in the file's place from hanging the open.
    fd = Retried([&] { return open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return errno;
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        return e;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : NotARegularFile;
    }
    // A file nobody may write is read-only, also for root.
    if ((st.st_mode & 0222) == 0) {
        close(fd);
        return ReadOnlyFile;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return 0;
}

int CloseChecked(int fd) {
    // After close fails the descriptor is gone either way; never retry it.
    return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

void DirectoryOf(const char* path, char* out, size_t capacity) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        std::snprintf(out, capacity, ".");
    } else if (slash == path) {
        std::snprintf(out, capacity, "/");
    } else {
        std::snprintf(out, capacity, "%.*s", static_cast<int>(slash - path), path);
    }
}

// A sticky directory that everyone may write, such as /tmp: anyone may put
// a name there, a link to a file of their choosing among them.
bool Shared(const struct stat& dir) {
    constexpr mode_t SharedBits = S_ISVTX | S_IWOTH;
    return (dir.st_mode & SharedBits) == SharedBits;
}

// The kernel's rule for links in shared directories (fs.protected_symlinks),
// applied whatever that setting says: in a sticky directory that everyone may
// write, a link is followed only when it belongs to us or to the directory's
// owner.
int MayFollow(const char* link, const struct stat& st) {
    char dir[PATH_MAX];
    DirectoryOf(link, dir, sizeof dir);
    struct stat d{};
    if (stat(dir, &d) != 0) return errno;
    if (!Shared(d) || st.st_uid == geteuid() || st.st_uid == d.st_uid) return 0;
    return ForeignLink;
}

// Follows symlinks at `path` so that a save replaces the file they lead to;
// `followed` tells whether there was any.
int ResolveLinks(const char* path, char* out, size_t capacity, bool& followed) {
    followed = false;
    std::snprintf(out, capacity, "%s", path);
    for (int depth = 0; depth < MaxLinkDepth; ++depth) {
        struct stat st{};
        if (lstat(out, &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        if (int e = MayFollow(out, st)) return e;
        followed = true;
        char link[PATH_MAX];
        ssize_t n = readlink(out, link, sizeof link - 1);
        if (n < 0) return errno;
        link[n] = '\0';
        if (link[0] == '/') {
            std::snprintf(out, capacity, "%s", link);
        } else {
            char dir[PATH_MAX];
            DirectoryOf(out, dir, sizeof dir);
            if (std::snprintf(out, capacity, "%s/%s", dir, link) >= static_cast<int>(capacity))
                return ENAMETOOLONG;
        }
    }
    return ELOOP;
}

// Where a save goes: the directory, held open, and the name in it.
struct SaveTarget {
    int Dir = -1;
    char Name[NAME_MAX + 1] = {};
    bool Exists = false;
    struct stat Old{};
    // The old file may take the new bytes itself where it cannot be replaced.
    bool MayRewrite = true;
    // The directory's names can be neither removed nor renamed.
    bool NamesFixed = false;
};

// Never leaves this file: a save that meets it rewrites the old file instead.
constexpr int OwnerNotKept = -100;

// A file system without owners or modes (fusefat: ENOSYS) has nothing to keep.
bool NoSuchThing(int e) { return e == ENOSYS || e == EOPNOTSUPP; }

int OpenTargetDirectory(const char* target, SaveTarget& t) {
    const char* slash = std::strrchr(target, '/');
    const char* name = slash ? slash + 1 : target;
    if (std::strlen(name) > NAME_MAX) return ENAMETOOLONG;
    std::snprintf(t.Name, sizeof t.Name, "%s", name);
    char dir[PATH_MAX];
    DirectoryOf(target, dir, sizeof dir);
    t.Dir = Retried([&] { return open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    return t.Dir < 0 ? errno : 0;
}

// The target must be a writable regular file, or absent.
int CheckTarget(SaveTarget& t) {
    if (fstatat(t.Dir, t.Name, &t.Old, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    t.Exists = true;
    if (S_ISDIR(t.Old.st_mode)) return EISDIR;
    if (!S_ISREG(t.Old.st_mode)) return NotARegularFile;
    if ((t.Old.st_mode & 0222) == 0) return ReadOnlyFile;
    if (faccessat(t.Dir, t.Name, W_OK, 0) != 0) return errno;
    return 0;
}

// Where links were followed, the file we are about to write must be the
// one the system reaches through them (or none, for a dangling link).
int ConfirmTarget(const char* path, const SaveTarget& t) {
    int fd = Retried([&] { return open(path, O_PATH | O_CLOEXEC); });
    if (fd < 0) return errno == ENOENT && !t.Exists ? 0 : errno;
    struct stat st{};
    int e = fstat(fd, &st) != 0 ? errno : 0;
    close(fd);
    if (e) return e;
    return t.Exists && st.st_dev == t.Old.st_dev && st.st_ino == t.Old.st_ino ? 0 : TargetChanged;
}

// What every file a save writes looks like: its size and its first bytes.
struct OurFiles {
    const uint8_t* Data;
    size_t Count;
    size_t Mark;
};

// "<name>.<digits>.tmp", the digits without a leading zero: our temporary
// names, and nothing that merely looks like them.
bool LeftoverName(const char* entry, const char* name) {
    size_t n = std::strlen(name);
    if (std::strncmp(entry, name, n) != 0 || entry[n] != '.') return false;
    const char* digits = entry + n + 1;
    const char* end = digits;
    while (*end >= '0' && *end <= '9') ++end;
    return end > digits && end - digits <= 19 && *digits != '0' && std::strcmp(end, ".tmp") == 0;
}

// A file a save left when it never finished: our size and first bytes, an
// hour old, and no lock on it, where a live save holds one from creation to
// rename. The process id in its name proves nothing: that process may live in
// another PID namespace, or on another machine that shares the directory.
bool DeadLeftover(int fd, const OurFiles& ours) {
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != ours.Count)
        return false;
    if (std::time(nullptr) - st.st_mtime <= LeftoverAge) return false;
    uint8_t head[MarkLimit];
    size_t want = std::min(ours.Mark, sizeof head);
    ssize_t got = Retried([&] { return pread(fd, head, want, 0); });
    if (got != static_cast<ssize_t>(want) || std::memcmp(head, ours.Data, want) != 0) return false;
    return Retried([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

// Removes the temporaries of saves killed between the link and the rename.
void RemoveLeftovers(const SaveTarget& t, const OurFiles& ours) {
    int fd = Retried([&] { return openat(t.Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (const dirent* e = readdir(dir)) {
        if (!LeftoverName(e->d_name, t.Name)) continue;
        int file = Retried([&] {
            return openat(t.Dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        });
        if (file < 0) continue;
        if (DeadLeftover(file, ours)) unlinkat(t.Dir, e->d_name, 0);  // while we hold its lock
        close(file);
    }
    closedir(dir);
}

// The save's new file: its descriptor, and its temporary name once it has one.
struct Temporary {
    int Fd = -1;
    bool Named = false;
    char Name[NAME_MAX + 32] = {};
};

void NameFor(const SaveTarget& t, int attempt, Temporary& temp) {
    TemporaryName(t.Name, static_cast<long>(getpid()) + attempt * PidLimit, temp.Name, sizeof temp.Name);
}

bool TmpFileUnsupported(int e) { return e == EOPNOTSUPP || e == EISDIR || e == EINVAL; }

// An unnamed file in the directory where the file system has them, else a
// temporary name itself; locked either way. `mode` passes through the umask
// or the directory's default ACL, as for any program's new file.
int CreateTemporary(const SaveTarget& t, mode_t mode, Temporary& temp) {
    temp.Fd = Retried([&] { return openat(t.Dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); });
    if (temp.Fd < 0) {
        if (!TmpFileUnsupported(errno)) return errno;
        int e = EEXIST;
        for (int i = 0; i < NameTries && e == EEXIST; ++i) {
            NameFor(t, i, temp);
            temp.Fd = Retried([&] {
                return openat(t.Dir, temp.Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            });
            e = temp.Fd < 0 ? errno : 0;
        }
        if (e) return e;
        temp.Named = true;
    }
    // Held until after the rename, so that a sweep that finds the file by its
    // name leaves it alone. Where the file system refuses locks (ENOLCK,
    // EOPNOTSUPP) the save goes on; the sweep's age rule still protects it.
    Retried([&] { return flock(temp.Fd, LOCK_EX | LOCK_NB); });
    return 0;
}

// The new file takes the old one's owner and group. Only root may give a
// file away; anyone else may give it a group they belong to. Where the
// kernel refuses, OwnerNotKept: the old file must not change hands.
int KeepOwner(int fd, const SaveTarget& t) {
    struct stat now{};
    if (fstat(fd, &now) != 0) return errno;
    uid_t uid = now.st_uid == t.Old.st_uid ? static_cast<uid_t>(-1) : t.Old.st_uid;
    gid_t gid = now.st_gid == t.Old.st_gid ? static_cast<gid_t>(-1) : t.Old.st_gid;
    if (uid == static_cast<uid_t>(-1) && gid == static_cast<gid_t>(-1)) return 0;
    if (fchown(fd, uid, gid) == 0 || NoSuchThing(errno)) return 0;
    // EINVAL: an owner this user namespace cannot name.
    return errno == EPERM || errno == EINVAL ? OwnerNotKept : errno;
}

// The new file takes the old one's permission bits, after its owner (a new
// owner clears the set-ID bits).
int KeepMode(int fd, mode_t mode) {
    struct stat now{};
    if (fstat(fd, &now) != 0) return errno;
    if ((now.st_mode & 07777) == mode) return 0;
    return fchmod(fd, mode) == 0 || NoSuchThing(errno) ? 0 : errno;
}

// A new file in a directory with a default ACL inherits an access ACL; the
// replacement of a file that had none must not gain one, which would let in
// users the old file kept out. The old file's own ACL is copied afterwards.
int DropInheritedAcl(int fd) {
    if (Retried([&] { return fremovexattr(fd, "system.posix_acl_access"); }) == 0) return 0;
    return errno == ENODATA || NoSuchThing(errno) ? 0 : errno;
}

// Some kernels forgot the umask for unnamed files on file systems without
// ACLs: a new file keeps no write bit the umask takes away. Where the
// directory has a default ACL, that ACL decides instead of the umask.
int GuardNewFile(int fd, const SaveTarget& t) {
    if (fgetxattr(t.Dir, "system.posix_acl_default", nullptr, 0) >= 0) return 0;
    struct stat now{};
    if (fstat(fd, &now) != 0) return errno;
    mode_t mask = umask(0);
    umask(mask);
    mode_t extra = now.st_mode & 0222 & mask;
    if (!extra) return 0;
    return fchmod(fd, now.st_mode & 07777 & ~extra) == 0 || NoSuchThing(errno) ? 0 : errno;
}

// The new file takes the old one's owner, group and permission bits.
int TakeOver(int fd, const SaveTarget& t) {
    if (int e = KeepOwner(fd, t)) return e;
    if (int e = KeepMode(fd, t.Old.st_mode & 07777)) return e;
    return DropInheritedAcl(fd);
}

// The extended attributes a new file takes over: the user's own, the access
// ACL, and of the security ones only the SELinux label. Never an IMA or EVM
// hash (it would not match the new file, which IMA then refuses to read) nor
// a capability (a privilege nobody gave the new file).
bool Travels(const char* name) {
    return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "system.posix_acl_access") == 0 ||
           std::strcmp(name, "security.selinux") == 0;
}

// Failures that skip one attribute instead of failing the save: refusals,
// and an attribute gone since it was listed.
bool Skippable(int e) { return e == EPERM || e == EACCES || e == ENOTSUP || e == ENODATA; }

int CopyAttributes(const SaveTarget& t, int to) {
    int from = Retried([&] { return openat(t.Dir, t.Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (from < 0) return Skippable(errno) ? 0 : errno;
    // Off the stack: the two would take 128 KiB of it, more than a small
    // stack limit (ulimit -s) leaves. One save at a time uses them.
    static char names[XATTR_LIST_MAX];
    static uint8_t value[XATTR_SIZE_MAX];
    ssize_t length = Retried([&] { return flistxattr(from, names, sizeof names); });
    int e = length < 0 && !Skippable(errno) ? errno : 0;
    for (ssize_t at = 0; !e && at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const char* name = names + at;
        if (!Travels(name)) continue;
        ssize_t size = Retried([&] { return fgetxattr(from, name, value, sizeof value); });
        if (size < 0) {
            e = Skippable(errno) ? 0 : errno;
        } else if (Retried([&] { return fsetxattr(to, name, value, static_cast<size_t>(size), 0); }) != 0) {
            e = Skippable(errno) ? 0 : errno;
        }
    }
    close(from);
    return e;
}

// Writes all `count` bytes; `written` tells how many got there.
int WriteAll(int fd, const uint8_t* data, size_t count, size_t& written) {
    written = 0;
    while (written < count) {
        ssize_t n = Retried([&] { return write(fd, data + written, count - written); });
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        written += static_cast<size_t>(n);
    }
    return 0;
}

// Gives the unnamed file the name `name` in the directory.
int LinkUnnamed(int fd, int dir, const char* name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    int e = Retried([&] { return linkat(AT_FDCWD, self, dir, name, AT_SYMLINK_FOLLOW); }) == 0 ? 0 : errno;
    // Without /proc, a privileged process can still link the descriptor itself.
    if (e == ENOENT && Retried([&] { return linkat(fd, "", dir, name, AT_EMPTY_PATH); }) == 0) e = 0;
    return e;
}

// Gives the unnamed file a temporary name, the next one where a name is taken.
int LinkTemporary(const SaveTarget& t, Temporary& temp) {
    int e = EEXIST;
    for (int i = 0; i < NameTries && e == EEXIST; ++i) {
        NameFor(t, i, temp);
        e = LinkUnnamed(temp.Fd, t.Dir, temp.Name);
    }
    temp.Named = e == 0;
    return e;
}

// Closes `fd` after a step that ended with `e`; a failed close counts only
// when nothing failed before it.
int CloseAfter(int fd, int e, ReplaceStep& step) {
    int c = CloseChecked(fd);
    if (e || !c) return e;
    step = ReplaceStep::Close;
    return c;
}

// Reads the `count` first bytes of the file; `got` fewer where it is shorter.
int ReadHead(int fd, uint8_t* data, size_t count, size_t& got) {
    for (got = 0; got < count;) {
        ssize_t n = Retried([&] { return pread(fd, data + got, count - got, static_cast<off_t>(got)); });
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return 0;
}

// After a write in place failed part-way: the old bytes and size again, on
// the disk. False when that fails too.
bool PutBack(int fd, const uint8_t* old, size_t count, off_t size) {
    for (size_t done = 0; done < count;) {
        ssize_t n = Retried([&] { return pwrite(fd, old + done, count - done, static_cast<off_t>(done)); });
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return Retried([&] { return ftruncate(fd, size); }) == 0 && Retried([&] { return fsync(fd); }) == 0;
}

// The file stays where it is and gets the new bytes. The old bytes they
// cover are read first, and go back if the write fails part-way (a full
// disk, the file size limit), so the file is the old one or the new one,
// never a mix of both.
SaveOutcome RewriteInPlace(const SaveTarget& t, const uint8_t* data, size_t count) {
    if (count > InPlaceLimit) return {EFBIG, ReplaceStep::Create};
    int fd = Retried([&] { return openat(t.Dir, t.Name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return {errno, ReplaceStep::Create};
    struct stat st{};
    int e = fstat(fd, &st) != 0                                      ? errno
            : !S_ISREG(st.st_mode)                                   ? NotARegularFile
            : st.st_dev != t.Old.st_dev || st.st_ino != t.Old.st_ino ? TargetChanged
                                                                     : 0;
    uint8_t old[InPlaceLimit];
    size_t kept = 0;
    if (!e) e = ReadHead(fd, old, std::min(count, static_cast<size_t>(st.st_size)), kept);
    if (e) {
        close(fd);
        return {e, ReplaceStep::Create};
    }
    SaveOutcome out{0, ReplaceStep::Write};
    size_t written = 0;
    e = WriteAll(fd, data, count, written);
    if (!e && static_cast<size_t>(st.st_size) > count)
        e = Retried([&] { return ftruncate(fd, static_cast<off_t>(count)); }) == 0 ? 0 : errno;
    if (e) {
        // Only the bytes that were written over need to go back.
        out.MayBeDamaged = written > 0 && !PutBack(fd, old, std::min(written, kept), st.st_size);
    } else {
        out.Step = ReplaceStep::Sync;
        e = Retried([&] { return fsync(fd); }) == 0 ? 0 : errno;
    }
    out.Error = CloseAfter(fd, e, out.Step);
    return out;
}

// Owner, mode, attributes and bytes of the new file, on the disk, and its
// temporary name; in a directory whose names cannot change, where nothing
// could rename it, its final name.
SaveOutcome FillTemporary(const SaveTarget& t, Temporary& temp, const uint8_t* data, size_t count) {
    if (int e = t.Exists ? TakeOver(temp.Fd, t) : GuardNewFile(temp.Fd, t)) return {e, ReplaceStep::Create};
    if (t.Exists) {
        if (int e = CopyAttributes(t, temp.Fd)) return {e, ReplaceStep::Attributes};
    }
    size_t written = 0;
    if (int e = WriteAll(temp.Fd, data, count, written)) return {e, ReplaceStep::Write};
    if (Retried([&] { return fsync(temp.Fd); }) != 0) return {errno, ReplaceStep::Sync};
    if (!temp.Named && t.NamesFixed) {
        if (int e = LinkUnnamed(temp.Fd, t.Dir, t.Name)) return {e, ReplaceStep::Link};
    } else if (!temp.Named) {
        if (int e = LinkTemporary(t, temp)) return {e, ReplaceStep::Link};
    }
    return {};
}

// After the rename the new name must reach the disk too; a file system that
// cannot sync a directory (EINVAL, ENOTSUP) has nothing more to do.
int SyncDirectory(int dir) {
    if (Retried([&] { return fsync(dir); }) == 0) return 0;
    return errno == EINVAL || errno == ENOTSUP ? 0 : errno;
}

// The old file takes the new bytes where it cannot be replaced, unless it has
// other names in a shared directory; then nothing is written.
SaveOutcome InPlace(const SaveTarget& t, const uint8_t* data, size_t count, ReplaceStep step) {
    return t.MayRewrite ? RewriteInPlace(t, data, count) : SaveOutcome{LinkedInSharedDirectory, step};
}

// Where the new file cannot take the old one's place: its owner or group
// cannot be given to it, or the rename is refused (EPERM: a sticky directory
// lets nobody replace another user's file, writable or not; EBUSY: the name
// is a mount point, as a bind-mounted file is; EXDEV).
bool RewriteInstead(const SaveTarget& t, const SaveOutcome& out) {
    if (!t.Exists) return false;
    if (out.Error == OwnerNotKept) return true;
    return out.Step == ReplaceStep::Rename && (out.Error == EPERM || out.Error == EBUSY || out.Error == EXDEV);
}

SaveOutcome ReplaceIn(const SaveTarget& t, const uint8_t* data, size_t count) {
    // A new file is made as any program makes one (0666): the umask or the
    // directory's default ACL decide what it gets.
    mode_t mode = t.Exists ? (t.Old.st_mode & 07777) : 0666;
    Temporary temp;
    if (int e = CreateTemporary(t, mode, temp)) {
        // A directory we may not write in, holding a file we may.
        bool inPlace = t.Exists && (e == EACCES || e == EPERM);
        return inPlace ? InPlace(t, data, count, ReplaceStep::Create) : SaveOutcome{e, ReplaceStep::Create};
    }
    SaveOutcome out = FillTemporary(t, temp, data, count);
    if (!out.Error && !(t.NamesFixed && !temp.Named)) {
        out.Step = ReplaceStep::Rename;
        out.Error = Retried([&] { return renameat(t.Dir, temp.Name, t.Dir, t.Name); }) == 0 ? 0 : errno;
    }
    if (out.Error && temp.Named) unlinkat(t.Dir, temp.Name, 0);
    int closed = CloseChecked(temp.Fd);  // the lock goes with it, after the rename
    if (RewriteInstead(t, out)) return InPlace(t, data, count, out.Step);
    if (!out.Error && closed) return {closed, ReplaceStep::Close};
    if (!out.Error) out = {SyncDirectory(t.Dir), ReplaceStep::DirectorySync};
    if (!out.Error) out.Step = ReplaceStep::None;
    return out;
}

// Whether the directory's names can be neither removed nor renamed
// (append-only, immutable): a temporary file there could never be renamed or
// removed. A file system without such flags has none.
bool NamesFixed(int dir) {
    int flags = 0;
    if (Retried([&] { return ioctl(dir, FS_IOC_GETFLAGS, &flags); }) != 0) return false;
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

bool SharedDirectory(int dir) {
    struct stat d{};
    return fstat(dir, &d) == 0 && Shared(d);
}

SaveOutcome Save(SaveTarget& t, const uint8_t* data, size_t count) {
    bool linked = t.Exists && t.Old.st_nlink > 1;
    // In a shared directory another user may have linked a file of theirs
    // (fs.protected_hardlinks is 0 by default): it is replaced, never written.
    t.MayRewrite = !(linked && SharedDirectory(t.Dir));
    t.NamesFixed = NamesFixed(t.Dir);
    // Other names of the file must see the change: it stays the same file.
    if (linked && t.MayRewrite) return RewriteInPlace(t, data, count);
    if (t.Exists && t.NamesFixed) return InPlace(t, data, count, ReplaceStep::Create);
    return ReplaceIn(t, data, count);
}

}  // namespace

int ReadSome(int fd, uint8_t* data, size_t count, size_t& got) {
    ssize_t n = Retried([&] { return read(fd, data, count); });
    got = n > 0 ? static_cast<size_t>(n) : 0;
    return n < 0 ? errno : 0;
}

void CloseFile(int fd) { close(fd); }

FileKind KindOfFile(const char* path) {
    struct stat st{};
    if (!path || !*path || stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return FileKind::None;
    return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Special;
}

int MayFollowLinks(const char* path) {
    char target[PATH_MAX];
    bool followed = false;
    return ResolveLinks(path, target, sizeof target, followed) == ForeignLink ? ForeignLink : 0;
}

int OpenToRead(const char* path, int& fd, uint64_t& size) {
    size = 0;
    if (int e = OpenReadWrite(path, fd)) return e;
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        fd = -1;
        return e;
    }
    size = static_cast<uint64_t>(st.st_size);
    return 0;
}

int ReadAndClose(int fd, uint8_t* data, size_t count, size_t& got) {
    got = 0;
    int e = 0;
    while (got < count) {
        ssize_t n = Retried([&] { return read(fd, data + got, count - got); });
        if (n < 0) {
            e = errno;
            break;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    int c = CloseChecked(fd);
    return e ? e : c;
}

SaveOutcome ReplaceFile(const char* path, const uint8_t* data, size_t count, size_t mark) {
    char target[PATH_MAX];
    bool followed = false;
    SaveTarget t;
    int e = ResolveLinks(path, target, sizeof target, followed);
    if (!e) e = OpenTargetDirectory(target, t);
    if (!e) e = CheckTarget(t);
    if (!e && followed) e = ConfirmTarget(path, t);
    SaveOutcome out{e, ReplaceStep::Target};
    if (!e) {
        RemoveLeftovers(t, {data, count, mark});
        out = Save(t, data, count);
        if (!out.Error) out.Step = ReplaceStep::None;
    }
    if (t.Dir >= 0) close(t.Dir);
    return out;
}

void TemporaryName(const char* name, long number, char* out, size_t capacity) {
    std::snprintf(out, capacity, "%s.%ld.tmp", name, number);
}
