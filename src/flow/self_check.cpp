#include "flow/self_check.h"

#include "host/files.h"
#include "host/own_file.h"
#include "host/program_seal.h"
#include "textui/keyboard.h"

namespace {

// Read in pieces: mapping the whole file would add all of it to the
// program's memory for the rest of the run. 24 KB is three of the checksum's
// 8 KB blocks, the least it runs three streams side by side on (half the
// instructions of one stream); the stack is that deep already, since the
// terminal description was read through larger buffers on it.
constexpr size_t PieceSize = 24 * 1024;

// A file is intact only when it was read whole and its seal matches: a read
// error leaves it unknown, and so does a file that is no longer the one running.
bool ProgramFileLooksIntact() {
    int fd = -1;
    uint64_t size = 0;
    int e = OpenOwnExecutable(fd, size);
    if (SaysNothingOfTheFile(e)) return true;
    if (e != 0) return false;
    SealCheck check = StartSealCheck(size);
    uint8_t piece[PieceSize];
    size_t got = 0;
    int error = 0;
    while ((error = ReadSome(fd, piece, sizeof piece, got)) == 0 && got > 0) FeedSealCheck(check, piece, got);
    CloseFile(fd);
    return error == 0 && SealCheckPassed(check);
}

}  // namespace

void CheckProgramFile() {
    if (ProgramFileLooksIntact()) return;
    ShowNotice("Warning: this program file has been altered or damaged.");
}
