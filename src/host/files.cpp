#include "host/files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace {

constexpr int MaxLinkDepth = 40;

int OpenReadWrite(const char* path, int& fd) {
    // O_NONBLOCK keeps a FIFO put in the file's place from hanging the open.
    do {
        fd = open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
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

// Follows symlinks at `path` so that a save replaces the file they lead to.
int ResolveLinks(const char* path, char* out, size_t capacity) {
    std::snprintf(out, capacity, "%s", path);
    for (int depth = 0; depth < MaxLinkDepth; ++depth) {
        struct stat st{};
        if (lstat(out, &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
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

// The mode a newly created file would get.
mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Where a save goes: the directory, held open, and the name in it.
struct SaveTarget {
    int Dir = -1;
    char Name[NAME_MAX + 1] = {};
    bool Exists = false;
    struct stat Old{};
};

int OpenTargetDirectory(const char* target, SaveTarget& t) {
    const char* slash = std::strrchr(target, '/');
    const char* name = slash ? slash + 1 : target;
    if (std::strlen(name) > NAME_MAX) return ENAMETOOLONG;
    std::snprintf(t.Name, sizeof t.Name, "%s", name);
    char dir[PATH_MAX];
    DirectoryOf(target, dir, sizeof dir);
    t.Dir = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return t.Dir < 0 ? errno : 0;
}

// The target must be a writable regular file, or absent.
int CheckTarget(SaveTarget& t) {
    if (fstatat(t.Dir, t.Name, &t.Old, 0) != 0) return errno == ENOENT ? 0 : errno;
    t.Exists = true;
    if (S_ISDIR(t.Old.st_mode)) return EISDIR;
    if (!S_ISREG(t.Old.st_mode)) return NotARegularFile;
    if ((t.Old.st_mode & 0222) == 0) return ReadOnlyFile;
    if (faccessat(t.Dir, t.Name, W_OK, 0) != 0) return errno;
    return 0;
}

// "<name>.<digits>.tmp": the process id in the middle, or -1 for other names.
long LeftoverPid(const char* entry, const char* name) {
    size_t n = std::strlen(name);
    if (std::strncmp(entry, name, n) != 0 || entry[n] != '.') return -1;
    const char* digits = entry + n + 1;
    char* end = nullptr;
    long pid = std::strtol(digits, &end, 10);
    if (end == digits || !std::isdigit(static_cast<unsigned char>(*digits)) || pid <= 0) return -1;
    return std::strcmp(end, ".tmp") == 0 ? pid : -1;
}

bool ProcessGone(long pid) {
    // Our own name cannot be in use: this process saves once, start to end.
    if (pid == static_cast<long>(getpid())) return true;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A save killed between link and rename leaves its temporary; clear those.
void RemoveLeftovers(const SaveTarget& t) {
    int fd = openat(t.Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (const dirent* e = readdir(dir)) {
        long pid = LeftoverPid(e->d_name, t.Name);
        if (pid < 0 || !ProcessGone(pid)) continue;
        struct stat st{};
        if (fstatat(t.Dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(t.Dir, e->d_name, 0);
    }
    closedir(dir);
}

bool TmpFileUnsupported(int e) { return e == EOPNOTSUPP || e == EISDIR || e == EINVAL; }

// An unnamed file in the directory where the file system has them, else the
// temporary name itself. `named` tells which.
int CreateTemporary(const SaveTarget& t, const char* temp, mode_t mode, int& fd, bool& named) {
    named = false;
    fd = openat(t.Dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) return 0;
    if (!TmpFileUnsupported(errno)) return errno;
    named = true;
    fd = openat(t.Dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    return fd < 0 ? errno : 0;
}

// The new file takes the old one's permissions and, when we may, its owner.
int TakeOver(int fd, const SaveTarget& t, mode_t mode) {
    if (t.Exists && geteuid() == 0) {
        struct stat now{};
        if (fstat(fd, &now) != 0) return errno;
        if ((now.st_uid != t.Old.st_uid || now.st_gid != t.Old.st_gid) &&
            fchown(fd, t.Old.st_uid, t.Old.st_gid) != 0)
            return errno;
    }
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

int WriteAll(int fd, const uint8_t* data, size_t count) {
    size_t written = 0;
    while (written < count) {
        ssize_t n = write(fd, data + written, count - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        written += static_cast<size_t>(n);
    }
    return 0;
}

// Gives the unnamed file its temporary name.
int LinkTemporary(int fd, const SaveTarget& t, const char* temp) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, t.Dir, temp, AT_SYMLINK_FOLLOW) == 0) return 0;
    int e = errno;
    // Without /proc, a privileged process can still link the descriptor itself.
    if (e == ENOENT && linkat(fd, "", t.Dir, temp, AT_EMPTY_PATH) == 0) return 0;
    return e;
}

// Writes, cuts what follows when asked, and syncs `fd`; `step` tells which failed.
int Fill(int fd, const uint8_t* data, size_t count, ReplaceStep& step, bool cutTail = false) {
    step = ReplaceStep::Write;
    int e = WriteAll(fd, data, count);
    if (!e && cutTail && ftruncate(fd, static_cast<off_t>(count)) != 0) e = errno;
    if (e) return e;
    step = ReplaceStep::Sync;
    return fsync(fd) == 0 ? 0 : errno;
}

// Closes `fd` after a step that ended with `e`; a failed close counts only
// when nothing failed before it.
int CloseAfter(int fd, int e, ReplaceStep& step) {
    int c = CloseChecked(fd);
    if (e || !c) return e;
    step = ReplaceStep::Close;
    return c;
}

// The file stays where it is and gets the new bytes: for a directory we may
// not write in, holding a file we may. The bytes go over the old ones before
// any tail is cut, so a failed write loses as little as it can.
int RewriteInPlace(const SaveTarget& t, const uint8_t* data, size_t count, ReplaceStep& step) {
    step = ReplaceStep::Create;
    int fd = openat(t.Dir, t.Name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    return CloseAfter(fd, Fill(fd, data, count, step, true), step);
}

// Writes and syncs the unnamed file, gives it the temporary name, closes it.
int FillAndLink(int fd, const SaveTarget& t, const char* temp, const uint8_t* data, size_t count,
                ReplaceStep& step) {
    int e = Fill(fd, data, count, step);
    if (!e) {
        step = ReplaceStep::Link;
        e = LinkTemporary(fd, t, temp);
    }
    int closed = CloseAfter(fd, e, step);
    if (!e && closed) unlinkat(t.Dir, temp, 0);  // linked, but its data may not be whole
    return closed;
}

int ReplaceIn(const SaveTarget& t, const uint8_t* data, size_t count, ReplaceStep& step) {
    char temp[NAME_MAX + 32];
    TemporaryName(t.Name, static_cast<long>(getpid()), temp, sizeof temp);
    mode_t mode = t.Exists ? (t.Old.st_mode & 07777) : NewFileMode();

    step = ReplaceStep::Create;
    int fd = -1;
    bool named = false;
    if (int e = CreateTemporary(t, temp, mode, fd, named)) {
        bool inPlace = t.Exists && (e == EACCES || e == EPERM);
        return inPlace ? RewriteInPlace(t, data, count, step) : e;
    }
    int e = TakeOver(fd, t, mode);
    if (e) {
        close(fd);
    } else {
        e = named ? CloseAfter(fd, Fill(fd, data, count, step), step) : FillAndLink(fd, t, temp, data, count, step);
    }
    if (!e) {
        step = ReplaceStep::Rename;
        e = renameat(t.Dir, temp, t.Dir, t.Name) == 0 ? 0 : errno;
        if (e) unlinkat(t.Dir, temp, 0);
    } else if (named) {
        unlinkat(t.Dir, temp, 0);
    }
    return e;
}

}  // namespace

size_t OwnExecutablePath(char* out, size_t capacity) {
    if (capacity == 0) return 0;
    out[0] = '\0';
#if defined(__linux__)
    ssize_t n = readlink("/proc/self/exe", out, capacity - 1);
    if (n <= 0) {
        out[0] = '\0';
        return 0;
    }
    if (static_cast<size_t>(n) >= capacity - 1) {
        out[0] = '\0';  // cut short: a path we cannot use
        errno = ENAMETOOLONG;
        return 0;
    }
    out[n] = '\0';
    return static_cast<size_t>(n);
#elif defined(__APPLE__)
    uint32_t size = static_cast<uint32_t>(capacity);
    if (_NSGetExecutablePath(out, &size) != 0) {
        out[0] = '\0';
        errno = ENAMETOOLONG;
        return 0;
    }
    return std::strlen(out);
#else
    errno = ENOSYS;
    return 0;
#endif
}

int OpenOwnExecutable(int& fd, uint64_t& size) {
    size = 0;
    char path[PATH_MAX];
    if (OwnExecutablePath(path, sizeof path) == 0) return ENOENT;
    fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st{};
    int e = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (e) {
        close(fd);
        return e;
    }
    size = static_cast<uint64_t>(st.st_size);
    return 0;
}

int ReadSome(int fd, uint8_t* data, size_t count, size_t& got) {
    ssize_t n;
    do n = read(fd, data, count);
    while (n < 0 && errno == EINTR);
    got = n > 0 ? static_cast<size_t>(n) : 0;
    return n < 0 ? errno : 0;
}

void CloseFile(int fd) { close(fd); }

bool RegularFileExists(const char* path) {
    if (!path || !*path) return false;
    struct stat st{};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int QueryFileSize(const char* path, uint64_t& size) {
    int fd = -1;
    if (int e = OpenReadWrite(path, fd)) return e;
    struct stat st{};
    int e = fstat(fd, &st) == 0 ? 0 : errno;
    size = e ? 0 : static_cast<uint64_t>(st.st_size);
    int c = CloseChecked(fd);
    return e ? e : c;
}

int ReadFilePrefix(const char* path, uint8_t* data, size_t count, size_t& got) {
    got = 0;
    int fd = -1;
    if (int e = OpenReadWrite(path, fd)) return e;
    int e = 0;
    while (got < count) {
        ssize_t n = read(fd, data + got, count - got);
        if (n < 0 && errno == EINTR) continue;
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

int ReplaceFile(const char* path, const uint8_t* data, size_t count, ReplaceStep& step) {
    step = ReplaceStep::Target;
    char target[PATH_MAX];
    if (int e = ResolveLinks(path, target, sizeof target)) return e;
    SaveTarget t;
    int e = OpenTargetDirectory(target, t);
    if (!e) e = CheckTarget(t);
    if (!e) {
        RemoveLeftovers(t);
        e = ReplaceIn(t, data, count, step);
    }
    if (!e) {
        step = ReplaceStep::None;
        // The rename is done; a file system that cannot sync directories still has it.
        fsync(t.Dir);
    }
    if (t.Dir >= 0) close(t.Dir);
    return e;
}

void TemporaryName(const char* name, long pid, char* out, size_t capacity) {
    std::snprintf(out, capacity, "%s.%ld.tmp", name, pid);
}
