#pragma once
// Turns the bytes a terminal sends into PC keys: a character, or 0 with a
// scan code, plus whether Shift was held.
#include <cstddef>
#include <cstdint>

struct PcKey {
    uint8_t Char;  // 0 for an extended key
    uint8_t Scan;  // scan code of an extended key
    bool Shift;
    bool Break = false;  // Ctrl+C reported as a key: the user breaks off the program
};

enum class DecodeStatus : uint8_t {
    Key,         // Length bytes make Key
    Incomplete,  // more bytes may follow; wait (briefly) before deciding
    Swallowed,   // Length bytes were a sequence without a meaning here
};

// How a sequence was cut short, so that the rest of it can still be recognised.
enum class SequenceCut : uint8_t {
    None,
    Paused,   // settled on a beginning (a lone Esc, ESC [, ESC O, unfinished parameters)
    TooLong,  // no final byte within the longest sequence a key can be
};

struct DecodeResult {
    DecodeStatus Status;
    size_t Length;
    PcKey Key;
    SequenceCut Cut = SequenceCut::None;
};

struct DecodeOptions {
    bool CtrlHIsCtrlBackspace = true;  // ^H is Ctrl+Backspace, Backspace itself sends ^?
    bool Utf8 = true;                  // characters arrive as UTF-8
};

// The longest sequence read as a key, Esc and final byte included.
constexpr size_t MaxSequence = 32;

// ^H can mean Ctrl+Backspace only where both the terminal driver's erase
// character and terminfo's Backspace (`kbs`, may be null) are ^?; otherwise
// both ^H and ^? are Backspace, so that a Backspace never clears the field.
bool CtrlHIsCtrlBackspace(uint8_t eraseChar, const char* backspaceKey);

// `settled`: no more bytes are coming soon, so a lone Esc is the Esc key and
// an unfinished sequence is dropped.
DecodeResult DecodeKey(const uint8_t* bytes, size_t count, bool settled, const DecodeOptions& options);

// The decoder's memory between reads, so that the terminal layer only moves
// bytes and keeps time.
struct KeyDecoder {
    DecodeOptions Options;
    // A beginning of a sequence that a pause cut off (already delivered or
    // dropped), kept so that its tail is read as the key it completes.
    uint8_t Held[MaxSequence] = {};
    uint8_t HeldCount = 0;
    bool HeldIsLoneEsc = false;  // then only a CSI or SS3 tail continues it
    bool Skipping = false;       // inside an over-long sequence: drop up to its final byte
};

// The next key from the bytes waiting; Length bytes are used up (none while
// Incomplete). With `settled` the result is never Incomplete.
DecodeResult DecodeNext(KeyDecoder& decoder, const uint8_t* bytes, size_t count, bool settled);
// Whether the decoder is waiting for the tail of a cut sequence.
bool AwaitsTail(const KeyDecoder& decoder);
// No byte came for as long as a tail may take: what follows is new keys.
void ForgetTail(KeyDecoder& decoder);
