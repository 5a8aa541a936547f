#include "flow/self_check.h"

#include "host/files.h"
#include "host/own_file.h"
#include "host/program_seal.h"
#include "textui/keyboard.h"

namespace {

// Read in pieces: mapping the whole file would add all of it to the
// program's memory for the rest of the run. 24 KB is three of the checksum's
// 8 KB blocks, the least it runs three streams side by side on (half the
// instructions of one stream). The piece lives outside the stack, which
// holds no buffer over 4 KB, so that a small stack limit (ulimit -s) is enough.
constexpr size_t PieceSize = 24 * 1024;
uint8_t Piece[PieceSize];

// A file is intact only when it was read whole and the seal it carries
// matches it: a read error leaves it unknown, and so does a file that is no
// longer the one running. The first piece holds the headers that say which
// bytes are loaded.
bool ProgramFileLooksIntact() {
    int fd = -1;
    uint64_t size = 0;
    int e = OpenOwnExecutable(fd, size);
    if (SaysNothingOfTheFile(e)) return true;
    if (e != 0) return false;
    uint8_t record[SealRecordSize];
    OwnSealRecord(record);
    size_t got = 0;
    int error = ReadSome(fd, Piece, sizeof Piece, got);
    SealCheck check = StartSealCheck(Piece, error == 0 ? got : 0, size, record);
    while (error == 0 && got > 0) {
        FeedSealCheck(check, Piece, got);
        error = ReadSome(fd, Piece, sizeof Piece, got);
    }
    CloseFile(fd);
    return error == 0 && SealCheckPassed(check);
}

}  // namespace

void CheckProgramFile() {
    if (ProgramFileLooksIntact()) return;
    ShowNotice("Warning: this program file has been altered or damaged.");
}
