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

// An 8-bit control at b: its length (1 as a raw byte, 2 in UTF-8; 0 for none,
// or a UTF-8 one cut after its first byte) and the letter of its 7-bit form
// ESC letter (0x9B, CSI, is ESC [).
size_t C1Control(const uint8_t* b, size_t n, const DecodeOptions& options, uint8_t& letter);
// An introducer at `b`: an 8-bit control, or ESC and the byte after it, in
// `letter` as for C1Control; its length, 0 for none.
size_t IntroducerOf(const uint8_t* b, size_t n, const DecodeOptions& options, uint8_t& letter);

// Reads a control string's body from b; `used` bytes of it came before. It
// ends with ST (ESC \ or its 8-bit form) or BEL, before any other Esc or 8-bit
// control (a new sequence), after a pause, or at MaxString bytes.
StringScan ScanString(const uint8_t* b, size_t n, bool settled, size_t used, const DecodeOptions& options);

// One character read as text, never as the start of a sequence: a byte, or a
// UTF-8 character where the terminal speaks UTF-8. An 8-bit control is no text.
DecodeResult DecodeText(const uint8_t* b, size_t n, bool settled, const DecodeOptions& options);

// The paste markers ESC [ 200 ~ and ESC [ 201 ~, in either form of CSI.
enum class PasteMark : uint8_t { None, Partial, Start, End };
struct PasteMarkScan {
    PasteMark Mark;
    size_t Length;  // of the marker, or of the bytes so far for Partial
};
PasteMarkScan ScanPasteMark(const uint8_t* b, size_t n, const DecodeOptions& options);

}  // namespace KeyGrammar
