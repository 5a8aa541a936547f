#pragma once
// What every fuzz target shares: a way to report a broken rule, and a guard on
// every write onto the cell screen.
#include <cstddef>
#include <cstdint>

// Prints the broken rule and aborts, so that the fuzzer keeps the input.
[[noreturn]] void FuzzFailure(const char* rule);
inline void FuzzCheck(bool holds, const char* rule) {
    if (!holds) FuzzFailure(rule);
}

// The targets are linked so that every call of WriteAt and DirectWrite from
// another file of the program passes through a check first: the text must lie
// on one row of the 80x25 screen. This counts the writes so checked, which
// shows that the guard is in place.
uint64_t GuardedWrites();

// The entry point every target defines, for libFuzzer or the replay driver.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
