#include "host/own_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct OwnFile {
    bool Looked = false;
    // The kernel ran the loader, which loaded the program (`ld.so ./qvconfig`):
    // /proc/self/exe is then the loader's file, not ours.
    bool UnderLoader = false;
    int Error = 0;  // why Path is unknown
    // Under the loader: the file that holds the program's code.
    unsigned Major = 0, Minor = 0;
    ino_t Inode = 0;
    char Path[PATH_MAX + 1] = {};  // room to tell a whole longest path from a cut one
};

OwnFile Own;

int ProgramNeedsALoader(dl_phdr_info* info, size_t, void* needs) {
    for (size_t i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_INTERP) *static_cast<bool*>(needs) = true;
    return 1;  // the first object listed is the program itself
}

// The kernel loads the loader a program names and tells where (AT_BASE). A
// program that names one but got none from the kernel was started by a
// loader that the kernel ran as the program.
bool StartedByTheLoader() {
    if (getauxval(AT_BASE) != 0) return false;
    bool needs = false;
    dl_iterate_phdr(ProgramNeedsALoader, &needs);
    return needs;
}

bool SameFile(const struct stat& st) {
    return major(st.st_dev) == Own.Major && minor(st.st_dev) == Own.Minor && st.st_ino == Own.Inode;
}

// Reads the mapping that holds `address` from /proc/self/maps: the device and
// inode of its file, and the file's path.
int FindMapping(uintptr_t address, char* path, size_t capacity) {
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return errno;
    static char line[PATH_MAX + 256];  // off the stack: larger than any buffer there may be
    bool rest = false;  // within a line too long for `line`
    int e = ENOENT;
    while (e == ENOENT && std::fgets(line, sizeof line, maps)) {
        size_t n = std::strlen(line);
        bool skip = rest;
        rest = n > 0 && line[n - 1] != '\n';
        if (skip) continue;
        if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
        unsigned long start = 0, end = 0, inode = 0;
        unsigned major = 0, minor = 0;
        int at = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %x:%x %lu %n", &start, &end, &major, &minor, &inode, &at) < 5 ||
            address < start || address >= end)
            continue;
        Own.Major = major;
        Own.Minor = minor;
        Own.Inode = static_cast<ino_t>(inode);
        e = !rest && std::snprintf(path, capacity, "%s", line + at) < static_cast<int>(capacity) ? 0 : ENAMETOOLONG;
    }
    std::fclose(maps);
    return e;
}

// Takes `name` as the program's file when it leads to the file mapped.
bool Accept(const char* name) {
    char real[PATH_MAX];
    struct stat st{};
    if (!name || !realpath(name, real) || stat(real, &st) != 0 || !SameFile(st)) return false;
    std::snprintf(Own.Path, sizeof Own.Path, "%s", real);
    return true;
}

// Under the loader: the name the program was started by, then the path of
// the mapping itself, each taken only if it leads to the file that holds the
// code. argv[0] never: whoever starts the loader sets it to anything.
void FindUnderLoader() {
    char mapped[PATH_MAX];
    Own.Error = FindMapping(reinterpret_cast<uintptr_t>(&FindOwnFile), mapped, sizeof mapped);
    if (Own.Error) return;
    if (!Accept(reinterpret_cast<const char*>(getauxval(AT_EXECFN))) && !Accept(mapped)) Own.Error = ENOENT;
}

// The link's text names a directory only where the running file is found
// under that name. A program run from memory reads "/memfd:qvconfig
// (deleted)", and a deleted one "<its old path> (deleted)": neither file is
// in any directory, so neither has one, as under the loader.
int FoundUnderItsName(const char* path) {
    struct stat running{}, named{};
    if (stat("/proc/self/exe", &running) != 0 || stat(path, &named) != 0) return errno;
    return named.st_dev == running.st_dev && named.st_ino == running.st_ino ? 0 : ENOENT;
}

void ReadExeLink() {
    ssize_t n = readlink("/proc/self/exe", Own.Path, sizeof Own.Path - 1);
    if (n <= 0) {
        Own.Error = n < 0 ? errno : ENOENT;
    } else if (static_cast<size_t>(n) >= sizeof Own.Path - 1) {
        Own.Error = ENAMETOOLONG;  // cut short: a path we cannot use
    } else {
        Own.Path[n] = '\0';
        Own.Error = FoundUnderItsName(Own.Path);
        if (!Own.Error) return;
    }
    Own.Path[0] = '\0';
}

}  // namespace

void FindOwnFile() {
    if (Own.Looked) return;
    Own.Looked = true;
    Own.UnderLoader = StartedByTheLoader();
    if (Own.UnderLoader) {
        FindUnderLoader();
    } else {
        ReadExeLink();
    }
}

int OwnExecutablePath(char* out, size_t capacity) {
    if (capacity == 0) return ENAMETOOLONG;
    out[0] = '\0';
    FindOwnFile();
    size_t n = std::strlen(Own.Path);
    if (Own.Error) return Own.Error;
    if (n >= capacity) return ENAMETOOLONG;
    std::memcpy(out, Own.Path, n + 1);
    return 0;
}

int OpenOwnExecutable(int& fd, uint64_t& size) {
    size = 0;
    FindOwnFile();
    if (Own.UnderLoader && Own.Error) return ENOENT;
    // /proc/self/exe opens the very file the kernel ran, whatever its name now.
    const char* name = Own.UnderLoader ? Own.Path : "/proc/self/exe";
    do fd = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat st{};
    int e = fstat(fd, &st) != 0           ? errno
            : !S_ISREG(st.st_mode)        ? EINVAL
            : Own.UnderLoader && !SameFile(st) ? OwnFileReplaced
                                               : 0;
    if (e) {
        close(fd);
        return e;
    }
    size = static_cast<uint64_t>(st.st_size);
    return 0;
}

bool SaysNothingOfTheFile(int e) {
    return e == EACCES || e == EPERM || e == ENOENT || e == EMFILE || e == ENFILE || e == ENOMEM;
}
