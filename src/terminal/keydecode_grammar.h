#pragma once
// What the key decoder's two halves share: reading one key from bytes
// (keydecode.cpp) and the stream of keys across reads (key_stream.cpp).
#include <cstddef>
#include <cstdint>

#include "terminal/keydecode.h"

namespace KeyGrammar {

constexpr uint8_t Esc = 0x1B, Bel = 0x07;

// ECMA-48's classes of the bytes after ESC [.
constexpr bool IsParameter(uint8_t c) { return c >= 0x30 && c <= 0x3F; }
constexpr bool IsIntermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
constexpr bool IsFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

inline DecodeResult Swallow(size_t length) { return {DecodeStatus::Swallowed, length, PcKey{}}; }
inline DecodeResult Wait(Patience patience) {
    DecodeResult r{DecodeStatus::Incomplete, 0, PcKey{}};
    r.Wait = patience;
    return r;
}

struct StringScan {
    size_t Length;  // bytes of the string among those given
    bool Open;      // it goes on after them
};

// Reads a control string's body from b; `used` bytes of it came before. It
// ends with ST (ESC \) or BEL, before any other Esc (a new sequence), after a
// pause, or at MaxString bytes.
StringScan ScanString(const uint8_t* b, size_t n, bool settled, size_t used);

// One character read as text, never as the start of a sequence: a byte, or a
// UTF-8 character where the terminal speaks UTF-8.
DecodeResult DecodeText(const uint8_t* b, size_t n, bool settled, bool utf8);

}  // namespace KeyGrammar
