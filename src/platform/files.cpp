/*
 * Host file operations: locating and mapping the program's own executable, reading a file's size
 * or first bytes, and replacing a file's contents. The size and prefix reads open through
 * OpenReadWrite, which lets only writable regular files through. ReplaceFile follows symlinks to
 * the real target and checks it. It then writes a temporary file beside it with the target's mode,
 * syncs and closes it, and renames it over the target. Along the way it records in step the stage
 * reached, so a caller can tell where a failure happened.
 */
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace {

// After 40 followed links, ResolveLinks gives ELOOP.
constexpr int MaxLinkDepth = 40;

// Opening for writing makes a file the user may not write fail already at open. The open is
// retried on EINTR. Anything not a regular file gives EISDIR for a directory and EACCES otherwise.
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
        return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    }
    // A file nobody may write is read-only, also for root.
    if ((st.st_mode & 0222) == 0) {
        close(fd);
        return EACCES;
    }
    // Clears O_NONBLOCK again, so later reads and writes on the descriptor block as usual.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return 0;
}

// EINTR from close counts as success.
int CloseChecked(int fd) {
    // After close fails the descriptor is gone either way; never retry it.
    return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// "a/b" gives "a", "/x" gives "/", and "x" gives ".".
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
    // Each round lstats the current name. A missing name ends the walk with success, since a save
    // may create it there. A relative link is joined to the directory of the link: "/home/a/f"
    // pointing to "g" becomes "/home/a/g".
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
    // The umask can only be read by setting it, so it is set to 0 and put back. A mask of 022
    // gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The target must be a writable regular file, or absent.
int CheckTarget(const char* target, mode_t& mode) {
    // A missing target gets the mode a new file would have. An existing one keeps all its
    // permission bits, special ones included.
    struct stat st{};
    mode = NewFileMode();
    if (stat(target, &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EACCES;
    if ((st.st_mode & 0222) == 0 || access(target, W_OK) != 0) return EACCES;
    mode = st.st_mode & 07777;
    return 0;
}

// Partial writes loop until all bytes are written. A write of 0 counts as ENOSPC, so the loop
// cannot spin forever.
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

void SyncDirectory(const char* target) {
    char dir[PATH_MAX];
    DirectoryOf(target, dir, sizeof dir);
    // A directory that cannot be opened is passed over, because the rename has already happened.
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The rename is done; a file system that cannot sync directories still has it.
    fsync(fd);
    close(fd);
}

}  // namespace

// Returns the path's length, or 0 when capacity is 0 or the path is unknown. readlink does not
// terminate its output, so the terminator is added here.
size_t OwnExecutablePath(char* out, size_t capacity) {
    if (capacity == 0) return 0;
    out[0] = '\0';
#if defined(__linux__)
    ssize_t n = readlink("/proc/self/exe", out, capacity - 1);
    if (n <= 0) return 0;
    out[n] = '\0';
    return static_cast<size_t>(n);
#elif defined(__APPLE__)
    uint32_t size = static_cast<uint32_t>(capacity);
    if (_NSGetExecutablePath(out, &size) != 0) {
        out[0] = '\0';
        return 0;
    }
    return std::strlen(out);
#else
    return 0;
#endif
}

// The file is mapped whole, read-only and private. The descriptor is closed once the map exists,
// since the mapping outlives it. An empty or non-regular file gives EINVAL. UnmapFile releases the
// map.
int MapOwnExecutable(const uint8_t*& data, size_t& size) {
    data = nullptr;
    size = 0;
    char path[PATH_MAX];
    if (OwnExecutablePath(path, sizeof path) == 0) return ENOENT;
    int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st{};
    int e = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) || st.st_size <= 0 ? EINVAL : 0;
    void* map = e ? MAP_FAILED : mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (!e && map == MAP_FAILED) e = errno;
    close(fd);
    if (e) return e;
    data = static_cast<const uint8_t*>(map);
    size = static_cast<size_t>(st.st_size);
    return 0;
}

void UnmapFile(const uint8_t* data, size_t size) {
    if (data) munmap(const_cast<uint8_t*>(data), size);
}

bool RegularFileExists(const char* path) {
    if (!path || !*path) return false;
    struct stat st{};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Only a writable regular file gives a size. A close error is reported only when fstat succeeded.
int QueryFileSize(const char* path, uint64_t& size) {
    int fd = -1;
    if (int e = OpenReadWrite(path, fd)) return e;
    struct stat st{};
    int e = fstat(fd, &st) == 0 ? 0 : errno;
    size = e ? 0 : static_cast<uint64_t>(st.st_size);
    int c = CloseChecked(fd);
    return e ? e : c;
}

// Stops at end of file. got keeps the bytes read so far even when an error is returned.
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
    mode_t mode = 0;
    if (int e = CheckTarget(target, mode)) return e;

    step = ReplaceStep::Create;
    char temp[PATH_MAX];
    // The temporary lies in the target's own directory, so the rename stays within one file
    // system.
    if (std::snprintf(temp, sizeof temp, "%s.XXXXXX", target) >= static_cast<int>(sizeof temp))
        return ENAMETOOLONG;
    int fd = mkstemp(temp);
    if (fd < 0) return errno;
    // mkstemp creates the file with mode 0600, and fchmod gives it the target's mode before any
    // data goes in.
    int e = fchmod(fd, mode) == 0 ? 0 : errno;
    if (!e) {
        step = ReplaceStep::Write;
        e = WriteAll(fd, data, count);
    }
    if (!e) {
        step = ReplaceStep::Sync;
        e = fsync(fd) == 0 ? 0 : errno;
    }
    // The descriptor is always closed, but a close error only counts when nothing failed earlier.
    int c = CloseChecked(fd);
    if (!e && c) {
        step = ReplaceStep::Close;
        e = c;
    }
    if (!e) {
        step = ReplaceStep::Rename;
        e = rename(temp, target) == 0 ? 0 : errno;
    }
    // Any failure after creation removes the temporary, so no partial copy is left behind.
    if (e) {
        unlink(temp);
        return e;
    }
    // step is set to None before the directory sync, whose outcome is not reported.
    step = ReplaceStep::None;
    SyncDirectory(target);
    return 0;
}
