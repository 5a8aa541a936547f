#pragma once
// Turns the bytes a terminal sends into PC keys: a character, or 0 with a
// scan code, plus whether Shift was held.
#include <cstddef>
#include <cstdint>

struct PcKey {
    uint8_t Char;  // 0 for an extended key
    uint8_t Scan;  // scan code of an extended key
    bool Shift;
    bool Break = false;   // Ctrl-Break: the shell's interrupt character, or Ctrl+C reported as a key
    bool Pasted = false;  // text of a bracketed paste: never a command
    bool Quit = false;     // the shell's quit character (Ctrl-\): ends as SIGQUIT would
    bool Suspend = false;  // the shell's suspend character (Ctrl-Z): stops as SIGTSTP would
};

enum class DecodeStatus : uint8_t {
    Key,         // Length bytes make Key
    Incomplete,  // more bytes may follow; wait (for Wait) before deciding
    Swallowed,   // Length bytes were a sequence without a meaning here
};

// How long more bytes may take before the bytes waiting are taken as they
// stand. A lone Esc (or a string's introducer) is a key the user may have
// pressed, so only briefly; the inside of a sequence is never typed as such,
// so it waits as long as a tail after a lone Esc may.
enum class Patience : uint8_t {
    None,     // nothing to wait for
    EscWait,  // the Esc wait (ESCDELAY)
    TailWait, // the tail wait: up to a second
};

// What a result leaves for the bytes after it.
enum class SequenceCut : uint8_t {
    None,
    Paused,      // settled on a beginning (a lone Esc, unfinished parameters): held for its tail
    TooLong,     // no final byte within the longest sequence a key can be
    StringOpen,  // a control string (OSC, DCS, APC, PM, SOS) goes on after these bytes
    PasteStart,  // a bracketed paste begins after these bytes
};

struct DecodeResult {
    DecodeStatus Status;
    size_t Length;
    PcKey Key;
    SequenceCut Cut = SequenceCut::None;
    Patience Wait = Patience::None;  // for Incomplete
};

// The longest sequence read as a key, Esc and final byte included.
constexpr size_t MaxSequence = 32;
// The longest control string (a terminal's reply), introducer included.
constexpr size_t MaxString = 512;

// Key strings that the terminal's own description names. They come before
// every built-in reading: a terminal means what its entry says.
constexpr size_t MaxKeyString = 16;
constexpr size_t MaxEntryKeys = 32;
struct EntryKey {
    uint8_t Bytes[MaxKeyString];
    uint8_t Length;
    uint8_t Scan;
    bool Shift;
};
struct EntryKeyTable {
    EntryKey Rows[MaxEntryKeys];
    uint8_t Count = 0;
};
// Adds one key string; false (and nothing added) for one that cannot be a
// key of its own: empty, too long, or beginning with a printable character.
bool AddEntryKey(EntryKeyTable& table, const char* bytes, uint8_t scan, bool shift);

struct DecodeOptions {
    bool CtrlHIsCtrlBackspace = true;  // ^H is Ctrl+Backspace, Backspace itself sends ^?
    bool Utf8 = true;                  // characters arrive as UTF-8
    const EntryKeyTable* EntryKeys = nullptr;
    // Without UTF-8: the bytes 0x80-0x9F are the 8-bit controls (C, POSIX and
    // ISO-8859 locales), not letters (CP1251, KOI8-R).
    bool RawC1 = false;
    // The shell's interrupt, quit and suspend characters (`stty intr`, `quit`,
    // `susp`): typed, they are Break, Quit and Suspend; pasted, text like any
    // other control. 0 is none, so a NUL stays Ctrl+@.
    uint8_t Intr = 0, Quit = 0, Susp = 0;
};

// ^H can mean Ctrl+Backspace only where both the terminal driver's erase
// character and terminfo's Backspace (`kbs`, may be null) are ^?; otherwise
// both ^H and ^? are Backspace, so that a Backspace never clears the field.
bool CtrlHIsCtrlBackspace(uint8_t eraseChar, const char* backspaceKey);

// `settled`: no more bytes came within the Wait of an Incomplete result, so
// the bytes are taken as they stand (a lone Esc is the Esc key, ESC [ is
// Alt+[, an unfinished sequence is dropped).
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
    bool InString = false;       // inside a control string: drop up to its end
    uint16_t StringLength = 0;   // of that string so far
    bool InPaste = false;        // between the paste markers: bytes are text
};

// The next key from the bytes waiting; Length bytes are used up (none while
// Incomplete). With `settled` the result is never Incomplete.
DecodeResult DecodeNext(KeyDecoder& decoder, const uint8_t* bytes, size_t count, bool settled);
// How long to wait for more once every byte is used: a string goes on only
// without pauses; a cut sequence or a paste may go on for the tail wait.
Patience PendingWait(const KeyDecoder& decoder);
// Nothing came within that wait: a cut sequence, a string or a paste is over,
// and what follows is new keys.
void ForgetTail(KeyDecoder& decoder);
