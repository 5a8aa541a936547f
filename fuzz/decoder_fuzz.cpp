// Any byte stream through the key decoder, whole and split at every point.
// The first byte chooses the options (bit 0: ^H is Ctrl+Backspace, bit 1:
// UTF-8); the rest is what the terminal sent. What must hold:
// - the decoder always makes progress, and never waits once settled;
// - a split without a pause gives exactly the keys of the whole stream;
// - a pause right after an Esc that a CSI or SS3 tail follows adds exactly one
//   Esc and nothing else (an Esc and a later character are two keys, as typed);
// - with or without pauses, no byte inside a sequence comes through as a
//   character of its own (but after Esc and a pause, a byte other than a
//   tail's first is what the user typed next).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "terminal/keydecode.h"

namespace {

constexpr size_t MaxStream = 64;  // room for an over-long sequence and what follows
constexpr uint8_t Esc = 0x1B;

struct Got {
    PcKey Key;
    size_t Start;    // where its bytes begin in the stream
    bool Completes;  // it completes a beginning held over a pause
};

struct Keys {
    Got List[MaxStream];
    size_t Count = 0;
};

const uint8_t* Stream = nullptr;
size_t StreamSize = 0;

[[noreturn]] void Fail(const char* what, size_t split) {
    std::fprintf(stderr, "decoder fuzz: %s (split after byte %zu of %zu)\n", what, split, StreamSize);
    std::abort();
}

bool Same(const PcKey& a, const PcKey& b) {
    return a.Char == b.Char && a.Scan == b.Scan && a.Shift == b.Shift && a.Break == b.Break;
}

bool IsEscKey(const PcKey& k) { return k.Char == Esc && k.Scan == 0; }

// Uses what has arrived up to `available`; stops when the decoder waits for more.
void Drain(KeyDecoder& d, size_t& pos, size_t available, bool settled, size_t split, Keys& out) {
    while (pos < available) {
        bool held = d.HeldCount > 0;
        DecodeResult r = DecodeNext(d, Stream + pos, available - pos, settled);
        if (r.Status == DecodeStatus::Incomplete) {
            if (settled) Fail("waits although nothing more is coming", split);
            return;
        }
        if (r.Length == 0 || r.Length > available - pos) Fail("no progress, or more bytes used than given", split);
        if (r.Status == DecodeStatus::Key) out.List[out.Count++] = Got{r.Key, pos, held && d.HeldCount == 0};
        pos += r.Length;
    }
}

// The stream in two parts; with `pause` what waits settles in between.
void Play(size_t split, bool pause, const DecodeOptions& options, Keys& out) {
    KeyDecoder d{};
    d.Options = options;
    size_t pos = 0;
    Drain(d, pos, split, false, split, out);
    if (pause) Drain(d, pos, split, true, split, out);
    Drain(d, pos, StreamSize, false, split, out);
    Drain(d, pos, StreamSize, true, split, out);
}

bool IsParameter(uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// The end of the sequence whose Esc is at `i`, by the grammar terminals
// follow: ESC [ parameters intermediates final (rxvt ends on $ after
// parameters), ESC O digits final, or ESC and one other byte. A byte that breaks
// the grammar is not part of it.
size_t SequenceEnd(size_t i) {
    const uint8_t* b = Stream;
    size_t n = StreamSize, k = i + 2;
    if (b[i + 1] == '[') {
        while (k < n && IsParameter(b[k])) ++k;
        if (k < n && b[k] == '$' && k > i + 2) return k + 1;
        while (k < n && IsIntermediate(b[k])) ++k;
    } else if (b[i + 1] == 'O') {
        while (k < n && b[k] >= '0' && b[k] <= '9') ++k;
    } else {
        return i + 2;
    }
    return k < n && IsFinal(b[k]) ? k + 1 : k;
}

void MarkSequences(bool* inside) {
    for (size_t i = 0; i < StreamSize; ++i) inside[i] = false;
    size_t i = 0;
    while (i < StreamSize) {
        if (Stream[i] != Esc || i + 1 >= StreamSize || Stream[i + 1] == Esc) {
            ++i;
            continue;
        }
        size_t end = SequenceEnd(i);
        for (size_t m = i + 1; m < end; ++m) inside[m] = true;
        i = end;
    }
}

// `typed`: where a byte after a pause is a key of its own, whatever it follows.
void CheckNoSequenceByteIsACharacter(const Keys& keys, const bool* inside, size_t split, size_t typed) {
    for (size_t k = 0; k < keys.Count; ++k) {
        const Got& got = keys.List[k];
        if (got.Key.Scan == 0 && inside[got.Start] && got.Start != typed && !got.Completes)
            Fail("a byte of a sequence came as a character", split);
    }
}

void CheckSameKeys(const Keys& whole, const Keys& split, size_t at) {
    if (split.Count != whole.Count) Fail("a split without a pause changed the keys", at);
    for (size_t k = 0; k < whole.Count; ++k)
        if (!Same(whole.List[k].Key, split.List[k].Key)) Fail("a split without a pause changed the keys", at);
}

void CheckOneMoreEsc(const Keys& whole, const Keys& paused, size_t at) {
    size_t k = 0;
    while (k < whole.Count && k < paused.Count && Same(whole.List[k].Key, paused.List[k].Key)) ++k;
    if (k == whole.Count && paused.Count == whole.Count) return;
    if (paused.Count != whole.Count + 1 || !IsEscKey(paused.List[k].Key)) Fail("a pause after Esc added more than an Esc", at);
    for (; k < whole.Count; ++k)
        if (!Same(whole.List[k].Key, paused.List[k + 1].Key)) Fail("a pause after Esc changed the keys", at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    DecodeOptions options{(data[0] & 1) != 0, (data[0] & 2) != 0};
    Stream = data + 1;
    StreamSize = size - 1 > MaxStream ? MaxStream : size - 1;

    static Keys whole, other;
    static bool inside[MaxStream];
    whole.Count = 0;
    Play(StreamSize, false, options, whole);
    MarkSequences(inside);
    CheckNoSequenceByteIsACharacter(whole, inside, StreamSize, StreamSize);

    for (size_t split = 1; split < StreamSize; ++split) {
        other.Count = 0;
        Play(split, false, options, other);
        CheckSameKeys(whole, other, split);

        other.Count = 0;
        Play(split, true, options, other);
        uint8_t next = Stream[split];
        bool tail = next == '[' || next == 'O';
        // Esc, a pause, then anything but a tail: the Esc key, then what was typed.
        CheckNoSequenceByteIsACharacter(other, inside, split, Stream[split - 1] == Esc && !tail ? split : StreamSize);
        if (Stream[split - 1] == Esc && tail) CheckOneMoreEsc(whole, other, split);
    }
    return 0;
}
