/*
 * Decodes one key at a time from the front of a terminal's byte stream into a PC key. DecodeKey
 * looks at the first byte. An Esc goes to DecodeEscape, which passes the bytes on to the CSI, SS3
 * or Alt decoder. Bytes from 0x80 up go to DecodeUtf8 when UTF-8 is on, and the character is
 * mapped through UnicodeToCp437. Named sequences resolve through Finals or Tildes to a KeyId, and
 * Extended takes that key's scan code from Named by modifier. A sequence that could still grow is
 * reported Incomplete unless the caller says input has settled.
 */
#include "platform/keydecode.h"

#include "platform/cp437.h"

namespace {

constexpr uint8_t Esc = 0x1B;
// An unfinished CSI or SS3 sequence whose scan reaches this many bytes is swallowed instead of
// waited on.
constexpr size_t MaxSequence = 32;

// The bits equal xterm's modifier parameter minus one, so ModsFromParam can take its low three
// bits as they stand.
enum Mod : uint8_t { None = 0, Shift = 1, Alt = 2, Ctrl = 4 };

// A key that terminals send as a sequence, and its PC scan codes
// plain / with Shift / with Ctrl / with Alt.
struct NamedKey {
    uint8_t Plain, Shifted, Ctrl, Alt;
};

enum KeyId : uint8_t {
    KUp, KDown, KRight, KLeft, KHome, KEnd, KPgUp, KPgDn, KIns, KDel,
    KF1, KF2, KF3, KF4, KF5, KF6, KF7, KF8, KF9, KF10, KF11, KF12, KCount
};

// Indexed by KeyId, so the rows must keep the enum's order.
constexpr NamedKey Named[KCount] = {
    {72, 72, 141, 152},   {80, 80, 145, 160},   {77, 77, 116, 157},   {75, 75, 115, 155},
    {71, 71, 119, 151},   {79, 79, 117, 159},   {73, 73, 132, 153},   {81, 81, 118, 161},
    {82, 82, 146, 162},   {83, 83, 147, 163},
    {59, 84, 94, 104},    {60, 85, 95, 105},    {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},    {64, 89, 99, 109},    {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112},   {68, 93, 103, 113},   {133, 135, 137, 139}, {134, 136, 138, 140},
};

// Final letters of CSI and SS3 sequences (ESC [ A, ESC O A, ESC [ 1 ; 2 A).
struct FinalRow {
    char Final;
    KeyId Key;
};
constexpr FinalRow Finals[] = {
    {'A', KUp}, {'B', KDown}, {'C', KRight}, {'D', KLeft}, {'H', KHome}, {'F', KEnd},
    {'P', KF1}, {'Q', KF2},   {'R', KF3},    {'S', KF4},
};

// Numbers of ESC [ n ~ sequences (vt220, linux, screen, rxvt).
struct TildeRow {
    int Number;
    KeyId Key;
};
constexpr TildeRow Tildes[] = {
    {1, KHome}, {2, KIns},  {3, KDel},  {4, KEnd},  {5, KPgUp}, {6, KPgDn}, {7, KHome},
    {8, KEnd},  {11, KF1},  {12, KF2},  {13, KF3},  {14, KF4},  {15, KF5},  {17, KF6},
    {18, KF7},  {19, KF8},  {20, KF9},  {21, KF10}, {23, KF11}, {24, KF12},
};

// rxvt's own spellings: ESC [ a-d are Shift+arrows, ESC O a-d Ctrl+arrows.
constexpr KeyId RxvtArrows[4] = {KUp, KDown, KRight, KLeft};

// The PC Alt scan codes of the letters a-z and the digits 1-9, 0.
constexpr uint8_t AltLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr uint8_t AltDigits[10] = {129, 120, 121, 122, 123, 124, 125, 126, 127, 128};

// Only one column is used, with Ctrl first, then Alt, then Shift. Shift+Ctrl (mods 5) takes the
// Ctrl column and still reports Shift as held.
DecodeResult Extended(KeyId key, int mods, size_t length) {
    const NamedKey& k = Named[key];
    uint8_t scan = (mods & Ctrl) ? k.Ctrl : (mods & Alt) ? k.Alt : (mods & Shift) ? k.Shifted : k.Plain;
    return {DecodeStatus::Key, length, PcKey{0, scan, (mods & Shift) != 0}};
}

DecodeResult Plain(uint8_t c, size_t length) { return {DecodeStatus::Key, length, PcKey{c, 0, false}}; }
DecodeResult Swallow(size_t length) { return {DecodeStatus::Swallowed, length, PcKey{}}; }
// Length 0: nothing is consumed, and the caller keeps the bytes for the next call.
DecodeResult Wait() { return {DecodeStatus::Incomplete, 0, PcKey{}}; }

// xterm's modifier parameter is 1 + Shift(1) + Alt(2) + Ctrl(4); Meta counts as Alt.
int ModsFromParam(int param) {
    // For example, param 5 gives bits 4, which is Ctrl. Param 10 gives bits 9, which is Shift plus
    // the Meta bit folded into Alt. Params 0 and 1 give no modifier.
    if (param < 2) return None;
    int bits = param - 1;
    return (bits & 7) | ((bits & 8) ? Alt : 0);
}

bool FindFinal(char final, KeyId& key) {
    for (const FinalRow& row : Finals)
        if (row.Final == final) { key = row.Key; return true; }
    return false;
}

bool FindTilde(int number, KeyId& key) {
    for (const TildeRow& row : Tildes)
        if (row.Number == number) { key = row.Key; return true; }
    return false;
}

struct Params {
    int Values[4] = {0, 0, 0, 0};
    int Count = 0;
    bool Private = false;  // '<', '=', '>' or '?' lead: not a key
};

// ESC [ params intermediates final
DecodeResult DecodeCsi(const uint8_t* b, size_t n, bool settled) {
    size_t i = 2;
    if (n > 2 && b[2] == '[') {  // linux console F1-F5: ESC [ [ A..E
        if (n < 4) return settled ? Swallow(n) : Wait();
        // ESC [ [ C gives KF1 + 2, which is F3.
        if (b[3] >= 'A' && b[3] <= 'E') return Extended(static_cast<KeyId>(KF1 + (b[3] - 'A')), None, 4);
        return Swallow(4);
    }
    Params p;
    bool digits = false;
    // Parameter bytes run from 0x30 to 0x3F. Digits build the current value and ';' starts a new
    // one. Any other byte in that range marks the sequence as private.
    for (; i < n && b[i] >= 0x30 && b[i] <= 0x3F; ++i) {
        uint8_t c = b[i];
        if (c >= '0' && c <= '9') {
            if (p.Count == 0) p.Count = 1;
            // A fifth or later value is counted but not stored. A value stops growing once it
            // reaches 10000, so a long run of digits cannot overflow.
            if (p.Count <= 4 && p.Values[p.Count - 1] < 10000) p.Values[p.Count - 1] = p.Values[p.Count - 1] * 10 + (c - '0');
            digits = true;
        } else if (c == ';') {
            // A leading ';' counts an empty first value, so ESC [ ; 5 A has Count 2 and Values[0]
            // 0.
            if (p.Count == 0) p.Count = 1;
            ++p.Count;
        } else {
            p.Private = true;
        }
    }
    // rxvt ends modified editing keys with $ (Shift), ^ (Ctrl) or @ (both).
    if (i < n && b[i] == '$' && digits) {
        KeyId key;
        if (FindTilde(p.Values[0], key)) return Extended(key, Shift, i + 1);
        return Swallow(i + 1);
    }
    // Intermediate bytes (0x20 to 0x2F) are skipped over.
    for (; i < n && b[i] >= 0x20 && b[i] <= 0x2F; ++i) {}
    if (i >= n) return (settled || i >= MaxSequence) ? Swallow(n) : Wait();
    uint8_t final = b[i];
    size_t length = i + 1;
    // The stray byte is left unconsumed, so the next call decodes it on its own.
    if (final < 0x40 || final > 0x7E) return Swallow(i);  // broken: drop up to the stray byte
    if (p.Private || p.Count > 2) return Swallow(length);

    // ESC [ 1 ; 5 A has Count 2 and modifier 5, which is Ctrl, so it decodes to Up with Ctrl.
    int mods = p.Count == 2 ? ModsFromParam(p.Values[1]) : None;
    KeyId key;
    if (final == '~' || final == '^' || final == '@') {
        if (!FindTilde(p.Values[0], key)) return Swallow(length);
        if (final == '^') mods |= Ctrl;
        if (final == '@') mods |= Ctrl | Shift;
        return Extended(key, mods, length);
    }
    // Lowercase finals count as rxvt's Shift arrows only when there are no parameters.
    if (final >= 'a' && final <= 'd' && p.Count == 0)
        return Extended(RxvtArrows[final - 'a'], Shift, length);
    // The first value must be 0 or 1. ESC [ 1 ; 2 A is accepted, and ESC [ 2 A is swallowed.
    if (FindFinal(static_cast<char>(final), key) && (p.Count == 0 || p.Values[0] <= 1))
        return Extended(key, mods, length);
    return Swallow(length);
}

// ESC O [modifier] final
DecodeResult DecodeSs3(const uint8_t* b, size_t n, bool settled) {
    size_t i = 2;
    int param = 0;
    // The digits after ESC O form a bare modifier, so ESC O 5 A is Ctrl+Up.
    for (; i < n && b[i] >= '0' && b[i] <= '9'; ++i) param = param * 10 + (b[i] - '0');
    if (i >= n) return (settled || i >= MaxSequence) ? Swallow(n) : Wait();
    uint8_t final = b[i];
    size_t length = i + 1;
    if (final == 'M') return Plain('\r', length);  // keypad Enter
    if (final >= 'a' && final <= 'd') return Extended(RxvtArrows[final - 'a'], Ctrl, length);
    KeyId key;
    if (FindFinal(static_cast<char>(final), key)) return Extended(key, ModsFromParam(param), length);
    if (final < 0x40 || final > 0x7E) return Swallow(i);
    return Swallow(length);
}

DecodeResult DecodeAlt(uint8_t c) {
    if (c >= 'a' && c <= 'z') return {DecodeStatus::Key, 2, PcKey{0, AltLetters[c - 'a'], false}};
    // An uppercase letter reuses the lowercase letter's scan code, with Shift set.
    if (c >= 'A' && c <= 'Z') return {DecodeStatus::Key, 2, PcKey{0, AltLetters[c - 'A'], true}};
    if (c >= '0' && c <= '9') return {DecodeStatus::Key, 2, PcKey{0, AltDigits[c - '0'], false}};
    return Swallow(2);
}

DecodeResult DecodeEscape(const uint8_t* b, size_t n, bool settled) {
    if (n == 1) return settled ? Plain(Esc, 1) : Wait();
    uint8_t second = b[1];
    if (second == '[') return DecodeCsi(b, n, settled);
    if (second == 'O') {
        // A lone ESC O could start an SS3 sequence or be Alt+O. Only settled input settles it as
        // Alt+O.
        if (n == 2) return settled ? DecodeAlt('O') : Wait();
        return DecodeSs3(b, n, settled);
    }
    // Only the first Esc is consumed, and the second starts the next decode.
    if (second == Esc) return Plain(Esc, 1);  // Esc pressed twice
    return DecodeAlt(second);
}

// Returns 0 for continuation bytes, overlong leads C0 and C1, and F5 and above, so DecodeUtf8
// drops such a byte by itself.
int Utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

DecodeResult DecodeUtf8(const uint8_t* b, size_t n, bool settled) {
    int length = Utf8Length(b[0]);
    if (length == 0) return Swallow(1);
    // Strips the length marker: 0x7F >> 2 is 0x1F for a two-byte lead, and 0x7F >> 4 is 0x07 for a
    // four-byte lead.
    char32_t c = b[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= n) return settled ? Swallow(n) : Wait();
        // The bytes before the bad one are dropped, and the bad byte is decoded afresh on the next
        // call.
        if ((b[i] & 0xC0) != 0x80) return Swallow(static_cast<size_t>(i));
        c = (c << 6) | (b[i] & 0x3F);
    }
    int code = UnicodeToCp437(c);
    // A character UnicodeToCp437 maps to 0 or below is consumed without producing a key.
    if (code <= 0) return Swallow(static_cast<size_t>(length));
    return Plain(static_cast<uint8_t>(code), static_cast<size_t>(length));
}

}  // namespace

DecodeResult DecodeKey(const uint8_t* bytes, size_t count, bool settled, const DecodeOptions& options) {
    if (count == 0) return Wait();
    uint8_t c = bytes[0];
    if (c == Esc) return DecodeEscape(bytes, count, settled);
    // The declared erase key is Backspace; the other of the two is Ctrl-Backspace.
    if (c == 0x7F || c == 0x08) return Plain(c == options.EraseChar ? 0x08 : 0x7F, 1);
    // With UTF-8 off, high bytes pass through unchanged as code page characters.
    if (c >= 0x80 && options.Utf8) return DecodeUtf8(bytes, count, settled);
    return Plain(c, 1);
}

// The decoder holds only Options, so the caller must keep unconsumed bytes and pass them again
// with what arrives next.
DecodeResult DecodeNext(KeyDecoder& decoder, const uint8_t* bytes, size_t count, bool settled) {
    return DecodeKey(bytes, count, settled, decoder.Options);
}
