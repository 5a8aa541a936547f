#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pc/video.h"

// The linker's --wrap turns the program's calls into calls of __wrap_<symbol>
// and gives the original as __real_<symbol>; these are the C++ names of the
// two routines.
#define QV_WRITE_AT "_Z7WriteAtSt17basic_string_viewIcSt11char_traitsIcEEiih"
#define QV_DIRECT_WRITE "_Z11DirectWriteiihSt17basic_string_viewIcSt11char_traitsIcEE"

void RealWriteAt(std::string_view text, int column, int row, uint8_t attr) __asm__("__real_" QV_WRITE_AT);
void GuardWriteAt(std::string_view text, int column, int row, uint8_t attr) __asm__("__wrap_" QV_WRITE_AT);
void RealDirectWrite(int column, int row, uint8_t attr, std::string_view text) __asm__("__real_" QV_DIRECT_WRITE);
void GuardDirectWrite(int column, int row, uint8_t attr, std::string_view text) __asm__("__wrap_" QV_DIRECT_WRITE);

namespace {

uint64_t Writes = 0;

void CheckOnOneRow(size_t length, int column, int row) {
    ++Writes;
    if (length == 0) return;
    FuzzCheck(row >= 1 && row <= ScreenRows, "a write lies on a row of the screen");
    FuzzCheck(column >= 1 && column <= ScreenCols, "a write starts on a column of the screen");
    FuzzCheck(static_cast<size_t>(column) - 1 + length <= ScreenCols, "a write ends on its own row");
}

}  // namespace

void FuzzFailure(const char* rule) {
    std::fprintf(stderr, "\n*** broken: %s\n", rule);
    std::fflush(stderr);
    std::abort();
}

uint64_t GuardedWrites() { return Writes; }

void GuardWriteAt(std::string_view text, int column, int row, uint8_t attr) {
    CheckOnOneRow(text.size(), column, row);
    RealWriteAt(text, column, row, attr);
}

void GuardDirectWrite(int column, int row, uint8_t attr, std::string_view text) {
    // DirectWrite shows at most one row's width of its text.
    CheckOnOneRow(text.substr(0, ScreenCols).size(), column, row);
    RealDirectWrite(column, row, attr, text);
}
