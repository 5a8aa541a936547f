#pragma once
// Turns the bytes a terminal sends into PC keys: a character, or 0 with a
// scan code, plus whether Shift was held.
#include <cstddef>
#include <cstdint>

struct PcKey {
    uint8_t Char;  // 0 for an extended key
    uint8_t Scan;  // scan code of an extended key
    bool Shift;
};

enum class DecodeStatus : uint8_t {
    Key,         // Length bytes make Key
    Incomplete,  // more bytes may follow; wait (briefly) before deciding
    Swallowed,   // Length bytes were a sequence without a meaning here
};

struct DecodeResult {
    DecodeStatus Status;
    size_t Length;
    PcKey Key;
};

struct DecodeOptions {
    uint8_t EraseChar = 127;  // the byte the terminal declares as Backspace
    bool Utf8 = true;         // characters arrive as UTF-8
};

// `settled`: no more bytes are coming soon, so a lone Esc is the Esc key and
// an unfinished sequence is dropped.
DecodeResult DecodeKey(const uint8_t* bytes, size_t count, bool settled, const DecodeOptions& options);

// The decoder's memory between reads, so that the terminal layer only moves
// bytes and keeps time.
struct KeyDecoder {
    DecodeOptions Options;
};

// The next key from the bytes waiting; Length bytes are used up (none while
// Incomplete). With `settled` the result is never Incomplete.
DecodeResult DecodeNext(KeyDecoder& decoder, const uint8_t* bytes, size_t count, bool settled);
