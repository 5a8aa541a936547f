/*
 * Maps host error codes, both errno values and the negative refusals of files.h, to the DOS error
 * number a read and a write report and to a phrase for the user. One fixed table holds the rows.
 * FindHostError searches it, and WordsFor uses a row's phrase or falls back to the system's
 * message.
 */
#include "host/host_errors.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files.h"
#include "pc/exit_codes.h"

namespace {

// The refusals are negative and errno values positive, so the two kinds cannot collide. EIO is the
// only row whose reading and writing numbers differ: ExitReadFault for a read and ExitWriteFault
// for a write.
constexpr HostError HostErrors[] = {
    {NotARegularFile, ExitAccessDenied, ExitAccessDenied, "is not a regular file"},
    {ReadOnlyFile, ExitAccessDenied, ExitAccessDenied, "the file is read-only"},
    {ForeignLink, ExitAccessDenied, ExitAccessDenied,
     "a symbolic link of another user in a shared directory, not followed"},
    {TargetChanged, ExitAccessDenied, ExitAccessDenied, "the file changed while it was being saved"},
    {LinkedInSharedDirectory, ExitAccessDenied, ExitAccessDenied,
     "a file with other links in a shared directory, which cannot be replaced and is not written in place"},
    {ENOENT, ExitFileNotFound, ExitFileNotFound, "no such file or directory"},
    {ENOTDIR, ExitPathNotFound, ExitPathNotFound, "a part of the path is not a directory"},
    {ELOOP, ExitPathNotFound, ExitPathNotFound, "too many levels of symbolic links"},
    {ENAMETOOLONG, ExitPathNotFound, ExitPathNotFound, "the path is too long"},
    {EMFILE, ExitTooManyOpenFiles, ExitTooManyOpenFiles, "too many open files"},
    {ENFILE, ExitTooManyOpenFiles, ExitTooManyOpenFiles, "too many open files in the system"},
    {EACCES, ExitAccessDenied, ExitAccessDenied, "permission denied"},
    {EPERM, ExitAccessDenied, ExitAccessDenied, "operation not permitted"},
    {EROFS, ExitAccessDenied, ExitAccessDenied, "the file system is read-only"},
    {EISDIR, ExitAccessDenied, ExitAccessDenied, "is a directory"},
    {ETXTBSY, ExitAccessDenied, ExitAccessDenied, "the file is in use"},
    {EBUSY, ExitAccessDenied, ExitAccessDenied, "the file is in use"},
    {EEXIST, ExitAccessDenied, ExitAccessDenied, "a file of that name is in the way"},
    {ENOSPC, ExitDiskWriteError, ExitDiskWriteError, "the disk is full"},
    {EDQUOT, ExitDiskWriteError, ExitDiskWriteError, "the disk quota is used up"},
    {EFBIG, ExitDiskWriteError, ExitDiskWriteError, "the file is too large"},
    {EXDEV, ExitDiskWriteError, ExitDiskWriteError, "the temporary file is on another file system"},
    {ENXIO, ExitDriveNotReady, ExitDriveNotReady, "the device is not there"},
    {ENODEV, ExitDriveNotReady, ExitDriveNotReady, "the device is not there"},
    {ENOMEDIUM, ExitDriveNotReady, ExitDriveNotReady, "no medium in the drive"},
    {EIO, ExitReadFault, ExitWriteFault, "input/output error"},
};

}  // namespace

const HostError* FindHostError(int error) {
    // This is a linear scan and the first match wins. The pointer returned points into the static
    // table, so it stays valid for the program's whole run.
    for (const HostError& h : HostErrors)
        if (h.Error == error) return &h;
    // A code the table does not list, such as ENOMEM, gets null, and callers must handle that.
    return nullptr;
}

void WordsFor(int error, char* out, size_t capacity) {
    if (const HostError* h = FindHostError(error)) {
        // The "%s" format cuts the phrase to fit `capacity` and still ends it with a terminator.
        std::snprintf(out, capacity, "%s", h->Words);
        return;
    }
    std::snprintf(out, capacity, "%s", std::strerror(error));
    // This puts the system's text in the table's lower-case style; for example, glibc's "Cannot
    // allocate memory" becomes "cannot allocate memory".
    out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
}
