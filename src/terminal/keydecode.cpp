#include "terminal/keydecode.h"

#include <algorithm>

#include "pc/cp437.h"
#include "pc/scan_codes.h"

namespace {

constexpr uint8_t Esc = 0x1B, Backspace = 0x08, Delete = 0x7F;

enum Mod : uint8_t { None = 0, Shift = 1, Alt = 2, Ctrl = 4 };

// A key that terminals send as a sequence, and its PC scan codes
// plain / with Shift / with Ctrl / with Alt.
struct NamedKey {
    uint8_t Plain, Shifted, Ctrl, Alt;
};

// F1-F10: consecutive scan codes in each of the four rows.
constexpr NamedKey FunctionKey(int n) {
    return {static_cast<uint8_t>(Scan::F1 + n), static_cast<uint8_t>(Scan::ShiftF1 + n),
            static_cast<uint8_t>(Scan::CtrlF1 + n), static_cast<uint8_t>(Scan::AltF1 + n)};
}

enum KeyId : uint8_t {
    KUp, KDown, KRight, KLeft, KHome, KEnd, KPgUp, KPgDn, KIns, KDel,
    KF1, KF2, KF3, KF4, KF5, KF6, KF7, KF8, KF9, KF10, KF11, KF12, KCount
};

constexpr NamedKey Named[KCount] = {
    {Scan::Up, Scan::Up, Scan::CtrlUp, Scan::AltUp},
    {Scan::Down, Scan::Down, Scan::CtrlDown, Scan::AltDown},
    {Scan::Right, Scan::Right, Scan::CtrlRight, Scan::AltRight},
    {Scan::Left, Scan::Left, Scan::CtrlLeft, Scan::AltLeft},
    {Scan::Home, Scan::Home, Scan::CtrlHome, Scan::AltHome},
    {Scan::End, Scan::End, Scan::CtrlEnd, Scan::AltEnd},
    {Scan::PgUp, Scan::PgUp, Scan::CtrlPgUp, Scan::AltPgUp},
    {Scan::PgDn, Scan::PgDn, Scan::CtrlPgDn, Scan::AltPgDn},
    {Scan::Ins, Scan::Ins, Scan::CtrlIns, Scan::AltIns},
    {Scan::Del, Scan::Del, Scan::CtrlDel, Scan::AltDel},
    FunctionKey(0), FunctionKey(1), FunctionKey(2), FunctionKey(3), FunctionKey(4),
    FunctionKey(5), FunctionKey(6), FunctionKey(7), FunctionKey(8), FunctionKey(9),
    {Scan::F11, Scan::ShiftF11, Scan::CtrlF11, Scan::AltF11},
    {Scan::F12, Scan::ShiftF12, Scan::CtrlF12, Scan::AltF12},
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

// The PC Alt scan codes of the keys other than letters and digits that have one.
struct AltRow {
    uint8_t Char, Scan;
};
constexpr AltRow AltOthers[] = {
    {'-', Scan::AltMinus},        {'=', Scan::AltEquals},       {'\r', Scan::AltEnter},
    {Delete, Scan::AltBackspace}, {Backspace, Scan::AltBackspace}, {'\t', Scan::AltTab},
    {'[', Scan::AltLeftBracket},  {']', Scan::AltRightBracket}, {';', Scan::AltSemicolon},
    {'\'', Scan::AltQuote},       {'`', Scan::AltBackquote},    {'\\', Scan::AltBackslash},
    {',', Scan::AltComma},        {'.', Scan::AltPeriod},       {'/', Scan::AltSlash},
};

// Application keypad: ESC O j..o and ESC O p..y.
constexpr char KeypadSigns[] = "*+,-./";

DecodeResult Extended(KeyId key, int mods, size_t length) {
    const NamedKey& k = Named[key];
    uint8_t scan = (mods & Ctrl) ? k.Ctrl : (mods & Alt) ? k.Alt : (mods & Shift) ? k.Shifted : k.Plain;
    return {DecodeStatus::Key, length, PcKey{0, scan, (mods & Shift) != 0}};
}

DecodeResult Plain(uint8_t c, size_t length, bool shift = false) {
    return {DecodeStatus::Key, length, PcKey{c, 0, shift}};
}
DecodeResult ExtendedKey(uint8_t scan, size_t length, bool shift = false) {
    return {DecodeStatus::Key, length, PcKey{0, scan, shift}};
}
DecodeResult Swallow(size_t length) { return {DecodeStatus::Swallowed, length, PcKey{}}; }
DecodeResult Wait() { return {DecodeStatus::Incomplete, 0, PcKey{}}; }
DecodeResult Cut(DecodeResult r, SequenceCut cut) {
    r.Cut = cut;
    return r;
}

bool IsParameter(uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// The end of the bytes a sequence may use: a settled beginning is held for its
// tail, one that has run to MaxSequence bytes is dropped to its final byte.
DecodeResult Unfinished(size_t n, bool settled) {
    if (n >= MaxSequence) return Cut(Swallow(MaxSequence), SequenceCut::TooLong);
    return settled ? Cut(Swallow(n), SequenceCut::Paused) : Wait();
}

// The modifier parameter is 1 + Shift(1) + Alt(2) + Ctrl(4) + Meta(8 in xterm,
// 32 in kitty); the rest (Super, Hyper, Caps and Num Lock) change nothing here.
// -1 when the number cannot be one.
int ModsFromParam(int param) {
    if (param < 2) return param < 0 ? -1 : None;
    if (param > 256) return -1;
    int bits = param - 1;
    return (bits & 7) | ((bits & (8 | 32)) ? Alt : 0);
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

DecodeResult AltKey(uint8_t c, size_t length) {
    if (c >= 'a' && c <= 'z') return ExtendedKey(Scan::AltLetters[c - 'a'], length);
    if (c >= 'A' && c <= 'Z') return ExtendedKey(Scan::AltLetters[c - 'A'], length, true);
    if (c >= '0' && c <= '9') return ExtendedKey(Scan::AltDigits[c - '0'], length);
    for (const AltRow& row : AltOthers)
        if (row.Char == c) return ExtendedKey(row.Scan, length);
    return Swallow(length);
}

// A key reported by its character and modifiers (ESC [ code ; mods u,
// ESC [ 27 ; mods ; code ~): what the PC keyboard gives for that press.
DecodeResult CodeKey(int code, int mods, size_t length) {
    bool shift = (mods & Shift) != 0;
    if (code == 0) return Swallow(length);
    if (mods & Alt) {
        DecodeResult r = AltKey(code == Esc || code > 0x7F ? 0 : static_cast<uint8_t>(code), length);
        r.Key.Shift = r.Key.Shift || shift;
        return r;
    }
    if (code == '\t' && shift) return ExtendedKey(Scan::ShiftTab, length, true);
    if (mods & Ctrl) {
        if (code == 'c' || code == 'C') {
            DecodeResult r = Plain(3, length, shift);
            r.Key.Break = true;  // no signal comes in these modes
            return r;
        }
        if (code == '\r') return Plain('\n', length, shift);
        if (code == Delete || code == Backspace) return Plain(Delete, length, shift);
        if (code == '\t') return ExtendedKey(Scan::CtrlTab, length, shift);
        if (code == ' ' || code == '@' || code == '`') return ExtendedKey(Scan::CtrlAt, length, shift);
        if (code >= 0x40 && code <= 0x7F) return Plain(static_cast<uint8_t>(code & 0x1F), length, shift);
    }
    if (code == Delete || code == Backspace) return Plain(Backspace, length, shift);
    if (code >= 'a' && code <= 'z' && shift) return Plain(static_cast<uint8_t>(code - 32), length, true);
    if (code < 0x80) return Plain(static_cast<uint8_t>(code), length, shift);
    int pc = UnicodeToCp437(static_cast<char32_t>(code));
    if (pc <= 0) return Swallow(length);
    return Plain(static_cast<uint8_t>(pc), length, shift);
}

struct Params {
    int Values[4] = {0, 0, 0, 0};
    int Count = 0;
    bool Private = false;  // '<', '=', '>' or '?' lead: not a key
};

// Parameter bytes from b[i] up to `limit`; ':' starts a sub-parameter, which
// is skipped. Returns the index after them.
size_t ReadParams(const uint8_t* b, size_t i, size_t limit, Params& p) {
    bool sub = false;
    for (; i < limit && IsParameter(b[i]); ++i) {
        uint8_t c = b[i];
        if (p.Count == 0) p.Count = 1;
        if (c >= '0' && c <= '9') {
            int& v = p.Values[std::min(p.Count, 4) - 1];
            if (!sub && p.Count <= 4 && v < 10000) v = v * 10 + (c - '0');
        } else if (c == ';') {
            ++p.Count;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else {
            p.Private = true;
        }
    }
    return i;
}

DecodeResult CsiKey(const Params& p, uint8_t final, size_t length) {
    if (p.Private || p.Count > 3) return Swallow(length);
    if (final == '~' && p.Count == 3 && p.Values[0] == 27) {  // xterm's modifyOtherKeys
        int mods = ModsFromParam(p.Values[1]);
        return mods < 0 ? Swallow(length) : CodeKey(p.Values[2], mods, length);
    }
    if (p.Count > 2) return Swallow(length);
    int mods = p.Count == 2 ? ModsFromParam(p.Values[1]) : None;
    if (mods < 0) return Swallow(length);
    if (final == 'u') return CodeKey(p.Values[0], mods, length);
    if (final == 'Z') return ExtendedKey(Scan::ShiftTab, length, true);
    KeyId key;
    if (final == '~' || final == '^' || final == '@') {
        if (!FindTilde(p.Values[0], key)) return Swallow(length);
        if (final == '^') mods |= Ctrl;
        if (final == '@') mods |= Ctrl | Shift;
        return Extended(key, mods, length);
    }
    if (final >= 'a' && final <= 'd' && p.Count == 0) return Extended(RxvtArrows[final - 'a'], Shift, length);
    if (FindFinal(static_cast<char>(final), key) && (p.Count == 0 || p.Values[0] <= 1))
        return Extended(key, mods, length);
    return Swallow(length);
}

// ESC [ params intermediates final
DecodeResult DecodeCsi(const uint8_t* b, size_t n, bool settled) {
    if (n == 2) return settled ? Cut(AltKey('[', 2), SequenceCut::Paused) : Wait();
    if (b[2] == '[') {  // linux console F1-F5: ESC [ [ A..E
        if (n < 4) return settled ? Cut(Swallow(n), SequenceCut::Paused) : Wait();
        if (b[3] >= 'A' && b[3] <= 'E') return Extended(static_cast<KeyId>(KF1 + (b[3] - 'A')), None, 4);
        return Swallow(3);
    }
    size_t limit = std::min(n, MaxSequence);
    Params p;
    size_t i = ReadParams(b, 2, limit, p);
    // rxvt ends modified editing keys with $ (Shift), ^ (Ctrl) or @ (both).
    if (i < limit && b[i] == '$' && p.Count > 0) {
        KeyId key;
        if (FindTilde(p.Values[0], key)) return Extended(key, Shift, i + 1);
        return Swallow(i + 1);
    }
    while (i < limit && IsIntermediate(b[i])) ++i;
    if (i >= limit) return Unfinished(n, settled);
    if (!IsFinal(b[i])) return Swallow(i);  // broken: drop up to the stray byte
    return CsiKey(p, b[i], i + 1);
}

DecodeResult Ss3Key(int param, uint8_t final, size_t length) {
    if (final == 'M') return Plain('\r', length);  // keypad Enter
    if (final >= 'p' && final <= 'y') return Plain(static_cast<uint8_t>('0' + (final - 'p')), length);
    if (final >= 'j' && final <= 'o') return Plain(static_cast<uint8_t>(KeypadSigns[final - 'j']), length);
    if (final >= 'a' && final <= 'd') return Extended(RxvtArrows[final - 'a'], Ctrl, length);
    int mods = ModsFromParam(param);
    KeyId key;
    if (mods >= 0 && FindFinal(static_cast<char>(final), key)) return Extended(key, mods, length);
    return Swallow(length);
}

// ESC O [modifier] final
DecodeResult DecodeSs3(const uint8_t* b, size_t n, bool settled) {
    if (n == 2) return settled ? Cut(AltKey('O', 2), SequenceCut::Paused) : Wait();
    size_t limit = std::min(n, MaxSequence);
    size_t i = 2;
    int param = 0;
    for (; i < limit && b[i] >= '0' && b[i] <= '9'; ++i)
        if (param < 10000) param = param * 10 + (b[i] - '0');
    if (i >= limit) return Unfinished(n, settled);
    if (!IsFinal(b[i])) return Swallow(i);
    return Ss3Key(param, b[i], i + 1);
}

DecodeResult DecodeEscape(const uint8_t* b, size_t n, bool settled) {
    if (n == 1) return settled ? Cut(Plain(Esc, 1), SequenceCut::Paused) : Wait();
    uint8_t second = b[1];
    if (second == '[') return DecodeCsi(b, n, settled);
    if (second == 'O') return DecodeSs3(b, n, settled);
    if (second == Esc) return Plain(Esc, 1);  // Esc pressed twice
    return AltKey(second, 2);
}

int Utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

DecodeResult DecodeUtf8(const uint8_t* b, size_t n, bool settled) {
    int length = Utf8Length(b[0]);
    if (length == 0) return Swallow(1);
    char32_t c = b[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= n) return settled ? Swallow(n) : Wait();
        if ((b[i] & 0xC0) != 0x80) return Swallow(static_cast<size_t>(i));
        c = (c << 6) | (b[i] & 0x3F);
    }
    int code = UnicodeToCp437(c);
    if (code <= 0) return Swallow(static_cast<size_t>(length));
    return Plain(static_cast<uint8_t>(code), static_cast<size_t>(length));
}

// Drops the rest of an over-long sequence: parameters and intermediates, then
// its final byte. Any other byte ends it and is read afresh.
size_t SkipRest(KeyDecoder& d, const uint8_t* b, size_t n) {
    size_t i = 0;
    while (i < n && (IsParameter(b[i]) || IsIntermediate(b[i]))) ++i;
    if (i < n) {
        if (IsFinal(b[i])) ++i;
        d.Skipping = false;
    }
    return i;
}

// What a result leaves for the bytes after it.
void Remember(KeyDecoder& d, const uint8_t* source, const DecodeResult& r) {
    if (r.Cut == SequenceCut::TooLong) d.Skipping = true;
    if (r.Cut != SequenceCut::Paused) return;
    d.HeldCount = static_cast<uint8_t>(r.Length);
    std::copy_n(source, r.Length, d.Held);
    d.HeldIsLoneEsc = r.Length == 1;
}

// Reads the bytes as the tail of the held beginning. Incomplete while the tail
// may go on; Swallowed with Length 0 when the bytes do not continue it.
DecodeResult ContinueHeld(KeyDecoder& d, const uint8_t* b, size_t n, bool settled) {
    bool tail = !d.HeldIsLoneEsc || b[0] == '[' || b[0] == 'O';
    size_t held = d.HeldCount;
    size_t take = std::min(n, MaxSequence - held);
    uint8_t joined[MaxSequence];
    std::copy_n(d.Held, held, joined);
    std::copy_n(b, take, joined + held);
    DecodeResult r = tail ? DecodeKey(joined, held + take, settled, d.Options) : Swallow(0);
    if (r.Status == DecodeStatus::Incomplete) return r;
    d.HeldCount = 0;
    if (r.Length <= held) return Swallow(0);
    Remember(d, joined, r);
    r.Length -= held;
    return r;
}

}  // namespace

bool CtrlHIsCtrlBackspace(uint8_t eraseChar, const char* backspaceKey) {
    return eraseChar == Delete && backspaceKey != nullptr && backspaceKey[0] == static_cast<char>(Delete) &&
           backspaceKey[1] == '\0';
}

DecodeResult DecodeKey(const uint8_t* bytes, size_t count, bool settled, const DecodeOptions& options) {
    if (count == 0) return Wait();
    uint8_t c = bytes[0];
    if (c == Esc) return DecodeEscape(bytes, count, settled);
    if (c == 0) return ExtendedKey(Scan::CtrlAt, 1);  // Ctrl+Space, Ctrl+@
    if (c == Delete) return Plain(Backspace, 1);
    if (c == Backspace) return Plain(options.CtrlHIsCtrlBackspace ? Delete : Backspace, 1);
    if (c >= 0x80 && options.Utf8) return DecodeUtf8(bytes, count, settled);
    return Plain(c, 1);
}

DecodeResult DecodeNext(KeyDecoder& d, const uint8_t* bytes, size_t count, bool settled) {
    if (count == 0) return Wait();
    if (d.Skipping) {
        size_t skipped = SkipRest(d, bytes, count);
        if (skipped > 0) return Swallow(skipped);
    }
    if (d.HeldCount > 0) {
        DecodeResult r = ContinueHeld(d, bytes, count, settled);
        if (r.Status == DecodeStatus::Incomplete || r.Length > 0) return r;
    }
    DecodeResult r = DecodeKey(bytes, count, settled, d.Options);
    Remember(d, bytes, r);
    return r;
}

bool AwaitsTail(const KeyDecoder& d) { return d.HeldCount > 0 || d.Skipping; }

void ForgetTail(KeyDecoder& d) {
    d.HeldCount = 0;
    d.Skipping = false;
}
