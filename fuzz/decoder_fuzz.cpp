// Any byte stream through the key decoder, whole and split at every point,
// with and without a pause at the split. The first byte chooses the options
// (bit 0: ^H is Ctrl+Backspace, bit 1: UTF-8, bit 2: the key strings of a
// terminal description that spells keys its own way, bit 3: without UTF-8,
// the bytes 0x80-0x9F are 8-bit controls; bits 4-6: which 8-bit introducer
// the differential check below puts first; bit 7: the shell's interrupt, quit
// and suspend characters are ^C, ^\ and ^Z); the rest is what the terminal
// sent. What must hold:
// - the decoder always makes progress, and never waits once settled;
// - a split without a pause gives exactly the keys of the whole stream;
// - a pause right after a lone Esc that a CSI or SS3 tail follows adds exactly
//   one Esc and nothing else (an Esc and a later character are two keys, as typed);
// - a pause inside ESC [ or ESC O (shorter than the tail wait) changes no key:
//   no Alt+[ or Alt+O is invented;
// - no byte inside a sequence comes through as a character of its own, unless
//   a pause cut it off or it was pasted (without a description's key strings:
//   those may end where the grammar would not);
// - a character of 128 or above never yields a control key, typed in UTF-8
//   or reported by its code point (ESC [ code u);
// - the rest of the input, framed as a terminal's reply (OSC to BEL or ST, DCS
//   to ST, a CSI with a private marker and intermediates) between typed
//   letters, yields exactly those letters however it is split (again without
//   key strings: vt52's F1 is ESC P);
// - an 8-bit introducer (CSI, SS3, DCS, OSC, APC, PM, SOS, ST; raw where
//   those bytes are controls, else in UTF-8) followed by the rest of the input
//   gives the keys of its 7-bit form ESC letter followed by the same, split
//   anywhere in that rest, with and without a pause; only where the 7-bit form
//   is an Alt key of its own (ESC [ alone, ESC \), the 8-bit form is no key;
// - the rest of the input pasted (between the paste markers, 7-bit and 8-bit,
//   without an end marker of its own) between typed letters: the letters stay
//   live keys, everything between is pasted text, and nothing pasted breaks
//   off, stops or quits the program, however it is split.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "terminal/keydecode.h"

namespace {

constexpr size_t MaxStream = 64;   // room for an over-long sequence and what follows
constexpr size_t MaxPayload = 64;  // of a framed reply
constexpr size_t MaxFramed = MaxPayload + 32;
constexpr uint8_t Esc = 0x1B, Bel = 0x07;

// How long the line was quiet at the split: not at all, or longer than the
// Esc wait but shorter than the tail wait.
enum class Gap : uint8_t { None, Short };
constexpr Gap Gaps[] = {Gap::None, Gap::Short};

struct Got {
    PcKey Key;
    size_t Start;    // where its bytes begin in the stream
    size_t Length;   // of its bytes read in the last step
    bool Completes;  // it completes a beginning held over a pause
};

struct Keys {
    Got List[MaxFramed];
    size_t Count = 0;
};

const uint8_t* Stream = nullptr;
size_t StreamSize = 0;

[[noreturn]] void Fail(const char* what, size_t split) {
    std::fprintf(stderr, "decoder fuzz: %s (split after byte %zu of %zu)\n", what, split, StreamSize);
    std::abort();
}

bool Same(const PcKey& a, const PcKey& b) {
    return a.Char == b.Char && a.Scan == b.Scan && a.Shift == b.Shift && a.Break == b.Break && a.Pasted == b.Pasted;
}

bool IsEscKey(const PcKey& k) { return k.Char == Esc && k.Scan == 0 && !k.Pasted; }
bool IsControlKey(const PcKey& k) { return k.Scan == 0 && (k.Char < 0x20 || k.Char == 0x7F); }

bool Covers(Gap gap, Patience wait) { return wait == Patience::None || (gap == Gap::Short && wait == Patience::EscWait); }

void Take(KeyDecoder& d, const DecodeResult& r, size_t pos, bool held, size_t available, size_t split, Keys& out) {
    if (r.Length == 0 || r.Length > available - pos) Fail("no progress, or more bytes used than given", split);
    if (r.Status == DecodeStatus::Key) {
        if (out.Count == MaxFramed) Fail("more keys than bytes", split);
        out.List[out.Count++] = Got{r.Key, pos, r.Length, held && d.HeldCount == 0};
    }
}

// What a pause decided: nothing (the bytes so far wait for longer), a lone
// Esc as the Esc key, or something else (a string or a character cut off).
enum class Effect : uint8_t { None, LoneEsc, Other };

// Uses what has arrived up to `available` as the key reader does: what waits
// for no longer than the gap is taken as it stands, once; the rest waits.
Effect Drain(KeyDecoder& d, size_t& pos, size_t available, Gap gap, size_t split, Keys& out) {
    Effect effect = Effect::None;
    while (pos < available) {
        bool held = d.HeldCount > 0;
        DecodeResult r = DecodeNext(d, Stream + pos, available - pos, false);
        if (r.Status == DecodeStatus::Incomplete) {
            if (r.Wait == Patience::None) Fail("waits for nothing", split);
            if (!Covers(gap, r.Wait)) return effect;
            r = DecodeNext(d, Stream + pos, available - pos, true);
            if (r.Status == DecodeStatus::Incomplete) Fail("waits although nothing more is coming", split);
            bool loneEsc = r.Status == DecodeStatus::Key && IsEscKey(r.Key) && r.Length == 1 && d.HeldCount == 1;
            effect = effect == Effect::None && loneEsc ? Effect::LoneEsc : Effect::Other;
        }
        Take(d, r, pos, held, available, split, out);
        pos += r.Length;
    }
    Patience pending = PendingWait(d);
    if (gap != Gap::None && pending != Patience::None && Covers(gap, pending)) {
        ForgetTail(d);
        effect = Effect::Other;
    }
    return effect;
}

// The end of the stream: everything settles, whatever it waits for.
void Settle(KeyDecoder& d, size_t& pos, size_t split, Keys& out) {
    while (pos < StreamSize) {
        bool held = d.HeldCount > 0;
        DecodeResult r = DecodeNext(d, Stream + pos, StreamSize - pos, true);
        if (r.Status == DecodeStatus::Incomplete) Fail("waits although nothing more is coming", split);
        Take(d, r, pos, held, StreamSize, split, out);
        pos += r.Length;
    }
    ForgetTail(d);
}

// The stream in two reads, with `gap` between them; what the gap decided.
Effect Play(size_t split, Gap gap, const DecodeOptions& options, Keys& out) {
    KeyDecoder d{};
    d.Options = options;
    size_t pos = 0;
    Drain(d, pos, split, Gap::None, split, out);
    Effect effect = Drain(d, pos, split, gap, split, out);
    Drain(d, pos, StreamSize, Gap::None, split, out);
    Settle(d, pos, split, out);
    return effect;
}

bool IsParameter(uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }
bool IsStringIntroducer(uint8_t c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

// The options of the stream being played, for the grammar below.
DecodeOptions StreamOptions;

// An 8-bit control at b[i]: its length (1 raw, 2 in UTF-8; 0 for none) and
// the letter of its 7-bit form.
size_t C1At(const uint8_t* b, size_t n, size_t i, uint8_t& letter) {
    if (StreamOptions.Utf8) {
        if (b[i] != 0xC2 || i + 1 >= n || b[i + 1] < 0x80 || b[i + 1] > 0x9F) return 0;
        letter = static_cast<uint8_t>(b[i + 1] - 0x40);
        return 2;
    }
    if (!StreamOptions.RawC1 || b[i] < 0x80 || b[i] > 0x9F) return 0;
    letter = static_cast<uint8_t>(b[i] - 0x40);
    return 1;
}

// The introducer at b[i]: ESC and one byte, or an 8-bit control; 0 for none.
size_t IntroducerAt(const uint8_t* b, size_t n, size_t i, uint8_t& letter) {
    if (b[i] == Esc) {
        if (i + 1 >= n) return 0;
        letter = b[i + 1];
        return 2;
    }
    return C1At(b, n, i, letter);
}

// The end of the sequence whose introducer of `intro` bytes is at `i`, by the
// grammar terminals follow: CSI parameters intermediates final (rxvt ends on
// $ after parameters; an X10 mouse report takes three bytes more), SS3 digits
// and semicolons final, a string to BEL or ST (before any other Esc or 8-bit
// control), or ESC and one other byte; any other 8-bit control is itself
// alone. A byte that breaks the grammar is not part of it.
size_t SequenceEnd(size_t i, size_t intro, uint8_t kind) {
    const uint8_t* b = Stream;
    size_t n = StreamSize, k = i + intro;
    uint8_t letter = 0;
    if (kind == '[') {
        if (k < n && b[k] == 'M') return k + 4 < n ? k + 4 : n;
        while (k < n && IsParameter(b[k])) ++k;
        if (k < n && b[k] == '$' && k > i + intro) return k + 1;
        while (k < n && IsIntermediate(b[k])) ++k;
    } else if (kind == 'O') {
        while (k < n && ((b[k] >= '0' && b[k] <= '9') || b[k] == ';')) ++k;
    } else if (IsStringIntroducer(kind)) {
        for (; k < n; ++k) {
            if (b[k] == Bel) return k + 1;
            if (b[k] == Esc) return k + 1 < n && b[k + 1] == '\\' ? k + 2 : k;
            if (size_t c1 = C1At(b, n, k, letter)) return letter == '\\' ? k + c1 : k;
        }
        return n;
    } else {
        return i + intro;
    }
    return k < n && IsFinal(b[k]) ? k + 1 : k;
}

// A lone first byte of an 8-bit control in UTF-8 at the very end: it may
// still become one, so an ESC before it is the Esc key.
bool CutC1At(size_t i) { return StreamOptions.Utf8 && i + 1 == StreamSize && Stream[i] == 0xC2; }

// The shell's interrupt, quit and suspend characters, where they are set.
bool IsShellCharacter(uint8_t c) {
    return c != 0 && (c == StreamOptions.Intr || c == StreamOptions.Quit || c == StreamOptions.Susp);
}

// Marks the bytes after each sequence's first byte, reading from `start`;
// `csi` marks those of CSI and SS3, where a pause must change nothing. ESC
// before an Esc or an 8-bit control is the Esc key, or Alt with the key that
// follows: the sequence begins after it. ESC before the shell's interrupt,
// quit or suspend character is the Esc key, and that character its own key.
void MarkSequences(size_t start, bool* inside, bool* csi) {
    for (size_t i = 0; i < StreamSize; ++i) inside[i] = csi[i] = false;
    size_t i = start;
    uint8_t kind = 0, next = 0;
    while (i < StreamSize) {
        size_t intro = IntroducerAt(Stream, StreamSize, i, kind);
        if (intro == 0 || (intro == 2 && Stream[i] == Esc &&
                           (kind == Esc || IsShellCharacter(kind) || C1At(Stream, StreamSize, i + 1, next) > 0 ||
                            CutC1At(i + 1)))) {
            ++i;
            continue;
        }
        size_t end = SequenceEnd(i, intro, kind);
        for (size_t m = i + 1; m < end; ++m) inside[m] = true;
        if (kind == '[' || kind == 'O')
            for (size_t m = i + 1; m < end; ++m) csi[m] = true;
        i = end;
    }
}

// Keys from `from` on; `inside` as MarkSequences left it.
void CheckNoSequenceByteIsACharacter(const Keys& keys, const bool* inside, size_t from, size_t split) {
    for (size_t k = 0; k < keys.Count; ++k) {
        const Got& got = keys.List[k];
        if (got.Start < from) continue;
        if (got.Key.Scan == 0 && !got.Key.Pasted && inside[got.Start] && !got.Completes)
            Fail("a byte of a sequence came as a character", split);
    }
}

void CheckNoControlFromHighCharacters(const Keys& keys, bool utf8) {
    uint8_t letter = 0;
    for (size_t k = 0; k < keys.Count; ++k) {
        const Got& got = keys.List[k];
        if (Stream[got.Start] < 0x80 || got.Completes) continue;
        if (C1At(Stream, StreamSize, got.Start, letter) > 0) continue;  // a sequence's key
        if (IsControlKey(got.Key) || (utf8 && got.Key.Scan != 0))
            Fail("a character of 128 or above came as a control key", got.Start);
    }
}

void CheckSameKeys(const Keys& whole, const Keys& split, size_t at, const char* what) {
    if (split.Count != whole.Count) Fail(what, at);
    for (size_t k = 0; k < whole.Count; ++k)
        if (!Same(whole.List[k].Key, split.List[k].Key)) Fail(what, at);
}

// Only where the pause made a lone Esc the Esc key: the tail then completes
// the key it begins, so the pause adds that Esc and nothing else.
void CheckOneMoreEsc(const Keys& whole, const Keys& paused, size_t at) {
    size_t k = 0;
    while (k < whole.Count && k < paused.Count && Same(whole.List[k].Key, paused.List[k].Key)) ++k;
    if (k == whole.Count && paused.Count == whole.Count) return;
    if (paused.Count != whole.Count + 1 || !IsEscKey(paused.List[k].Key)) Fail("a pause after Esc added more than an Esc", at);
    for (; k < whole.Count; ++k)
        if (!Same(whole.List[k].Key, paused.List[k + 1].Key)) Fail("a pause after Esc changed the keys", at);
}

void CheckStream(const DecodeOptions& options) {
    static Keys whole, other;
    static bool inside[MaxFramed], csi[MaxFramed], typedInside[MaxFramed], typedCsi[MaxFramed];
    bool grammar = options.EntryKeys == nullptr;  // sequences end where the grammar says
    whole.Count = 0;
    Play(StreamSize, Gap::None, options, whole);
    MarkSequences(0, inside, csi);
    if (grammar) CheckNoSequenceByteIsACharacter(whole, inside, 0, StreamSize);
    CheckNoControlFromHighCharacters(whole, options.Utf8);

    for (size_t split = 1; split < StreamSize; ++split) {
        other.Count = 0;
        Play(split, Gap::None, options, other);
        CheckSameKeys(whole, other, split, "a split without a pause changed the keys");

        other.Count = 0;
        Effect effect = Play(split, Gap::Short, options, other);
        CheckNoControlFromHighCharacters(other, options.Utf8);
        if (effect == Effect::None) CheckSameKeys(whole, other, split, "a pause that decided nothing changed the keys");
        if (!grammar) continue;
        if (csi[split - 1] && csi[split] && effect != Effect::None) Fail("a pause inside ESC [ or ESC O decided a key", split);
        if (effect != Effect::LoneEsc) continue;
        uint8_t next = Stream[split];
        if (next == '[' || next == 'O') {
            CheckOneMoreEsc(whole, other, split);
        } else {
            // Esc, a pause, then anything but a tail: the Esc key, then what was
            // typed, read afresh.
            MarkSequences(split, typedInside, typedCsi);
            CheckNoSequenceByteIsACharacter(other, typedInside, split, split);
        }
    }
}

// --- Replies framed from the input -----------------------------------------

struct Framed {
    uint8_t Bytes[MaxFramed];
    size_t Size = 0;
    void Add(uint8_t c) {
        if (Size < MaxFramed) Bytes[Size++] = c;
    }
    void Add(const char* s) {
        while (*s) Add(static_cast<uint8_t>(*s++));
    }
};

// A string's body: any byte but those that end it: BEL, Esc and the 8-bit
// controls (raw, or a UTF-8 character U+0080-U+009F).
void AddStringBody(Framed& f, const uint8_t* payload, size_t size, const DecodeOptions& options) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t c = payload[i];
        if (c == Esc || c == Bel) continue;
        if (!options.Utf8 && options.RawC1 && c >= 0x80 && c <= 0x9F) continue;
        if (options.Utf8 && c >= 0x80 && c <= 0x9F && f.Size > 0 && f.Bytes[f.Size - 1] == 0xC2) continue;
        f.Add(c);
    }
}

// ESC [, a private marker, parameters, one or more intermediates, a final byte.
void AddPrivateCsi(Framed& f, const uint8_t* payload, size_t size) {
    f.Add("\x1b[");
    f.Add(static_cast<uint8_t>('<' + (size > 0 ? payload[0] % 4 : 3)));
    size_t params = size > 1 ? payload[1] % size : 0;
    for (size_t i = 2; i < params; ++i) f.Add(static_cast<uint8_t>(0x30 + payload[i] % 16));
    f.Add(static_cast<uint8_t>(0x20 + (size > 0 ? payload[size - 1] % 16 : 4)));
    for (size_t i = params < 2 ? 2 : params; i + 1 < size; ++i) f.Add(static_cast<uint8_t>(0x20 + payload[i] % 16));
    f.Add(static_cast<uint8_t>(0x40 + (size > 0 ? payload[size - 1] % 63 : 0x39)));
}

// The framed reply between "AB" and "CD", whole and split at every point
// without a pause: exactly those four letters.
void CheckReplyBetweenLetters(const Framed& reply, const DecodeOptions& options, const char* what) {
    static Framed stream;
    stream.Size = 0;
    stream.Add("AB");
    for (size_t i = 0; i < reply.Size; ++i) stream.Add(reply.Bytes[i]);
    stream.Add("CD");
    Stream = stream.Bytes;
    StreamSize = stream.Size;
    static Keys keys;
    for (size_t split = 1; split <= StreamSize; ++split) {
        keys.Count = 0;
        Play(split, Gap::None, options, keys);
        bool letters = keys.Count == 4;
        for (size_t k = 0; letters && k < 4; ++k)
            letters = keys.List[k].Key.Char == "ABCD"[k] && keys.List[k].Key.Scan == 0;
        if (!letters) Fail(what, split);
    }
}

void CheckReplies(const uint8_t* payload, size_t size, const DecodeOptions& options) {
    if (size > MaxPayload) size = MaxPayload;
    static Framed reply;
    reply = Framed{};
    reply.Add("\x1b]");
    AddStringBody(reply, payload, size, options);
    reply.Add(Bel);
    CheckReplyBetweenLetters(reply, options, "an OSC reply ended by BEL yielded a key");
    reply = Framed{};
    reply.Add("\x1b]");
    AddStringBody(reply, payload, size, options);
    reply.Add("\x1b\\");
    CheckReplyBetweenLetters(reply, options, "an OSC reply ended by ST yielded a key");
    reply = Framed{};
    reply.Add("\x1bP");
    AddStringBody(reply, payload, size, options);
    reply.Add("\x1b\\");
    CheckReplyBetweenLetters(reply, options, "a DCS reply yielded a key");
    reply = Framed{};
    AddPrivateCsi(reply, payload, size);
    CheckReplyBetweenLetters(reply, options, "a CSI reply with a private marker and intermediates yielded a key");
}

// A character of 128 or above reported by its code point, with any modifiers.
void CheckReportedCharacter(const uint8_t* data, size_t size, const DecodeOptions& options) {
    if (size < 4) return;
    uint32_t raw = (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
    uint32_t code = 0x80 + raw % (0x110000 - 0x80);
    int mods = 1 + data[3] % 16;
    static Framed report;
    char text[48];
    const char* forms[] = {"\x1b[%u;%du", "\x1b[27;%2$d;%1$u~"};
    for (const char* form : forms) {
        std::snprintf(text, sizeof text, form, code, mods);
        report = Framed{};
        report.Add(text);
        Stream = report.Bytes;
        StreamSize = report.Size;
        KeyDecoder d{};
        d.Options = options;
        DecodeResult r = DecodeNext(d, Stream, StreamSize, true);
        if (r.Status == DecodeStatus::Key && IsControlKey(r.Key)) Fail("a reported character of 128 or above came as a control key", 0);
    }
}

// --- 8-bit controls against their 7-bit forms -------------------------------

// The 8-bit introducers: CSI, SS3, DCS, OSC, APC, PM, SOS, ST.
constexpr uint8_t EightBitIntroducers[] = {0x9B, 0x8F, 0x90, 0x9D, 0x9F, 0x9E, 0x98, 0x9C};

void PlayFramed(const Framed& f, size_t split, Gap gap, const DecodeOptions& options, Keys& out) {
    Stream = f.Bytes;
    StreamSize = f.Size;
    out.Count = 0;
    Play(split, gap, options, out);
}

// Whether the key is what ESC and `letter` alone settle as (Alt+[, Alt+Shift+O,
// Alt+]...; ESC \ is Alt+\ at once): a key that nobody types as an 8-bit control.
bool IsAltOfItsIntroducer(const Got& got, uint8_t letter, const DecodeOptions& options) {
    if (got.Start != 0 || got.Length != 2) return false;
    const uint8_t alone[] = {Esc, letter};
    DecodeOptions grammar = options;
    grammar.EntryKeys = nullptr;
    DecodeResult r = DecodeKey(alone, sizeof alone, true, grammar);
    return r.Status == DecodeStatus::Key && Same(r.Key, got.Key);
}

// The 8-bit introducer `c1` and the tail, against ESC, its letter and the same
// tail: the same keys, whole and split anywhere in the tail, with or without
// a pause there.
void CheckEightBitForm(const uint8_t* tail, size_t size, uint8_t c1, const DecodeOptions& options) {
    if (!options.Utf8 && !options.RawC1) return;  // those bytes are letters there
    if (size > MaxStream) size = MaxStream;
    static Framed seven, eight;
    static Keys sevenKeys, eightKeys;
    const uint8_t letter = static_cast<uint8_t>(c1 - 0x40);
    seven = Framed{};
    eight = Framed{};
    seven.Add(Esc);
    seven.Add(letter);
    if (options.Utf8) eight.Add(0xC2);
    eight.Add(c1);
    const size_t sevenIntro = seven.Size, eightIntro = eight.Size;
    for (size_t i = 0; i < size; ++i) {
        seven.Add(tail[i]);
        eight.Add(tail[i]);
    }
    for (size_t cut = 0; cut <= size; ++cut) {
        for (Gap gap : Gaps) {
            PlayFramed(seven, sevenIntro + cut, gap, options, sevenKeys);
            PlayFramed(eight, eightIntro + cut, gap, options, eightKeys);
            size_t skip = sevenKeys.Count > 0 && IsAltOfItsIntroducer(sevenKeys.List[0], letter, options) ? 1 : 0;
            bool same = eightKeys.Count + skip == sevenKeys.Count;
            for (size_t k = 0; same && k < eightKeys.Count; ++k)
                same = Same(eightKeys.List[k].Key, sevenKeys.List[k + skip].Key);
            if (!same) Fail("an 8-bit control gave other keys than its 7-bit form", eightIntro + cut);
        }
    }
}

// --- Pastes ------------------------------------------------------------------

// Whether the key would break off, stop or quit the program.
bool EndsOrStopsTheProgram(const PcKey& k) { return k.Break || k.Quit || k.Suspend; }

bool EndsWith(const Framed& f, const char* tail, size_t length) {
    return f.Size >= length && std::memcmp(f.Bytes + f.Size - length, tail, length) == 0;
}

// Adds a byte of pasted text, unless it completes an end marker: a paste
// cannot hold its own end.
void AddPasted(Framed& f, uint8_t c, const DecodeOptions& options) {
    f.Add(c);
    bool end = EndsWith(f, "\x1b[201~", 6) || (options.Utf8 && EndsWith(f, "\xc2\x9b" "201~", 6)) ||
               (!options.Utf8 && options.RawC1 && EndsWith(f, "\x9b" "201~", 5));
    if (end) --f.Size;
}

bool IsLiveLetter(const Got& got, char letter) {
    return got.Key.Char == static_cast<uint8_t>(letter) && got.Key.Scan == 0 && !got.Key.Pasted;
}

// The payload pasted between "AB" and "CD", with the markers in each form of
// CSI the locale has, split anywhere without a pause.
void CheckPaste(const uint8_t* payload, size_t size, const DecodeOptions& options) {
    if (size > MaxPayload) size = MaxPayload;
    const char* eightBit = options.Utf8 ? "\xc2\x9b" : options.RawC1 ? "\x9b" : nullptr;
    const char* forms[] = {"\x1b[", eightBit};
    static Framed stream;
    static Keys keys;
    for (const char* csi : forms) {
        if (!csi) continue;
        stream = Framed{};
        stream.Add("AB");
        stream.Add(csi);
        stream.Add("200~");
        for (size_t i = 0; i < size; ++i) AddPasted(stream, payload[i], options);
        stream.Add(csi);
        stream.Add("201~CD");
        for (size_t split = 1; split <= stream.Size; ++split) {
            PlayFramed(stream, split, Gap::None, options, keys);
            size_t n = keys.Count;
            if (n < 4 || !IsLiveLetter(keys.List[0], 'A') || !IsLiveLetter(keys.List[1], 'B') ||
                !IsLiveLetter(keys.List[n - 2], 'C') || !IsLiveLetter(keys.List[n - 1], 'D'))
                Fail("the keys typed around a paste were not kept", split);
            for (size_t k = 2; k + 2 < n; ++k) {
                if (!keys.List[k].Key.Pasted) Fail("a byte inside a paste came as a live key", split);
                if (EndsOrStopsTheProgram(keys.List[k].Key)) Fail("a paste broke off or stopped the program", split);
            }
        }
    }
}

// Spellings of cons25, sun, vt52, linux and xterm entries, some of them
// beginnings of the others or of built-in forms.
EntryKeyTable DescriptionKeys() {
    EntryKeyTable table;
    AddEntryKey(table, "\x1b[M", 59, false);
    AddEntryKey(table, "\x1b[P", 62, false);
    AddEntryKey(table, "\x7f", 83, false);
    AddEntryKey(table, "\x1bP", 59, false);
    AddEntryKey(table, "\x1b" "A", 72, false);
    AddEntryKey(table, "\x1b[224z", 59, false);
    AddEntryKey(table, "\x1b[2", 82, false);
    AddEntryKey(table, "\x1b\t", 15, true);
    AddEntryKey(table, "\x1b[1;2D", 75, true);
    AddEntryKey(table, "\x1bOH", 71, false);
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const EntryKeyTable description = DescriptionKeys();
    DecodeOptions options{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) ? &description : nullptr,
                          (data[0] & 8) != 0};
    // The shell's usual interrupt, quit and suspend characters, as stty sets them.
    if (data[0] & 0x80) {
        options.Intr = 0x03;
        options.Quit = 0x1C;
        options.Susp = 0x1A;
    }
    StreamOptions = options;
    const uint8_t* rest = data + 1;
    size_t restSize = size - 1;

    Stream = rest;
    StreamSize = restSize > MaxStream ? MaxStream : restSize;
    CheckStream(options);
    if (options.EntryKeys == nullptr) CheckReplies(rest, restSize, options);
    CheckReportedCharacter(rest, restSize, options);
    CheckEightBitForm(rest, restSize, EightBitIntroducers[(data[0] >> 4) & 7], options);
    if (options.EntryKeys == nullptr) CheckPaste(rest, restSize, options);
    return 0;
}
