#include "terminal/keydecode.h"

#include <algorithm>
#include <cstring>

#include "pc/cp437.h"
#include "pc/scan_codes.h"
#include "terminal/keydecode_grammar.h"

using KeyGrammar::Bel;
using KeyGrammar::C1Control;
using KeyGrammar::DecodeText;
using KeyGrammar::Esc;
using KeyGrammar::IntroducerOf;
using KeyGrammar::IsFinal;
using KeyGrammar::IsIntermediate;
using KeyGrammar::IsParameter;
using KeyGrammar::ScanString;
using KeyGrammar::StringScan;
using KeyGrammar::Swallow;
using KeyGrammar::Wait;

namespace {

constexpr uint8_t Backspace = 0x08, Delete = 0x7F;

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
    uint8_t Mods = None;  // the kernel's keymap and rxvt number Shift+F3-F10 as keys of their own
};
constexpr TildeRow Tildes[] = {
    {1, KHome}, {2, KIns},  {3, KDel},  {4, KEnd},  {5, KPgUp}, {6, KPgDn}, {7, KHome},
    {8, KEnd},  {11, KF1},  {12, KF2},  {13, KF3},  {14, KF4},  {15, KF5},  {17, KF6},
    {18, KF7},  {19, KF8},  {20, KF9},  {21, KF10}, {23, KF11}, {24, KF12},
    {25, KF3, Shift}, {26, KF4, Shift}, {28, KF5, Shift}, {29, KF6, Shift},
    {31, KF7, Shift}, {32, KF8, Shift}, {33, KF9, Shift}, {34, KF10, Shift},
};

// The endings of ESC [ n ~ and their modifiers: vt220's own, and rxvt's
// modified editing keys. rxvt's $ is an intermediate byte in the grammar, so
// it counts only right after one plain number.
struct TildeEndRow {
    char Final;
    uint8_t Mods;
};
constexpr TildeEndRow TildeEnds[] = {
    {'~', None}, {'$', Shift}, {'^', Ctrl}, {'@', Ctrl | Shift},
};

// Keys that some terminals spell in a form of their own, whole: rxvt's
// Shift and Ctrl with the arrows, the console's F1-F5, st's Insert. Every row
// is read whatever TERM says, as a terminal of one family may pass on another's.
struct SpellingRow {
    const char* Bytes;
    uint8_t Scan;
    bool Shift;
};
constexpr SpellingRow Spellings[] = {
    {"\x1b[a", Scan::Up, true},       {"\x1b[b", Scan::Down, true},
    {"\x1b[c", Scan::Right, true},    {"\x1b[d", Scan::Left, true},
    {"\x1bOa", Scan::CtrlUp, false},  {"\x1bOb", Scan::CtrlDown, false},
    {"\x1bOc", Scan::CtrlRight, false}, {"\x1bOd", Scan::CtrlLeft, false},
    {"\x1b[[A", Scan::F1, false},    {"\x1b[[B", Scan::F2, false},
    {"\x1b[[C", Scan::F3, false},    {"\x1b[[D", Scan::F4, false},
    {"\x1b[[E", Scan::F5, false},
    {"\x1b[4h", Scan::Ins, false},  // outside keypad-transmit mode
};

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

// Application keypad: ESC O j..o, its signs, and ESC O p..y and ESC O n, its
// digit keys and its point. The program asks for that mode only from
// terminals that send these with Num Lock off (st, mlterm, zutty) and digits
// with it on; elsewhere the keypad stays numeric. So they are what the PC's
// keypad gives with Num Lock off: Ins, End, ..., PgUp and Del, and nothing for
// keypad 5; with Shift, as there, the digit itself.
constexpr char KeypadSigns[] = "*+,-./";
constexpr KeyId NoKey = KCount;
constexpr KeyId KeypadDigitKeys[10] = {KIns, KEnd, KDown, KPgDn, KLeft, NoKey, KRight, KHome, KUp, KPgUp};
constexpr uint8_t KeypadPointFinal = 'n';  // Del with Num Lock off

constexpr int PasteStartNumber = 200;  // ESC [ 200 ~; the end is ESC [ 201 ~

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
DecodeResult Cut(DecodeResult r, SequenceCut cut) {
    r.Cut = cut;
    return r;
}

bool IsControl(uint8_t c) { return c < 0x20 || c == Delete; }

// The end of the bytes a sequence may use: a settled beginning is held for its
// tail, one that has run to MaxSequence bytes is dropped to its final byte.
DecodeResult Unfinished(size_t n, bool settled) {
    if (n >= MaxSequence) return Cut(Swallow(MaxSequence), SequenceCut::TooLong);
    return settled ? Cut(Swallow(n), SequenceCut::Paused) : Wait(Patience::TailWait);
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

const TildeRow* FindTilde(int number) {
    for (const TildeRow& row : Tildes)
        if (row.Number == number) return &row;
    return nullptr;
}

const TildeEndRow* FindTildeEnd(uint8_t final) {
    for (const TildeEndRow& row : TildeEnds)
        if (row.Final == final) return &row;
    return nullptr;
}

// A character the PC cannot type (code page 437 has no form for it) or a byte
// that is no character comes as 255, a character no field of the program
// takes: the field refuses it with its tone, as it refuses é; the menu and
// the questions ignore it.
constexpr uint8_t Untypable = 255;

DecodeResult Refused(size_t length) { return Plain(Untypable, length); }

// A character that arrives as a character is never a control: code page 437
// draws codes 1-31 and 127 as pictures, but typing a picture is not pressing
// Enter or Esc.
DecodeResult Character(char32_t c, size_t length, bool shift = false) {
    int code = UnicodeToCp437(c);
    if (code <= 0 || IsControl(static_cast<uint8_t>(code))) return Refused(length);
    return Plain(static_cast<uint8_t>(code), length, shift);
}

// kitty numbers its keys without a character (the keypad, Caps Lock, media
// keys) in the private use area; those and numbers outside Unicode are no
// characters.
bool IsCharacterCode(int code) {
    return code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) && !(code >= 0xE000 && code <= 0xF8FF);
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
    if (code == 0 || !IsCharacterCode(code)) return Swallow(length);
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
    return Character(static_cast<char32_t>(code), length, shift);
}

// --- Spelled keys: the terminal's entry first, then the built-in spellings --

// The best reading of the bytes against a set of spelled keys: the longest
// spelling they begin with, and whether they could still grow into another.
struct SpellingMatch {
    size_t Length = 0;  // of the longest whole match; 0 for none
    uint8_t Scan = 0;
    bool Shift = false;
    bool Growing = false;  // the bytes so far are the start of a longer spelling
};

void Consider(SpellingMatch& m, const uint8_t* b, size_t n, const uint8_t* spelling, size_t length,
              uint8_t scan, bool shift) {
    if (n < length) {
        if (std::equal(b, b + n, spelling)) m.Growing = true;
    } else if (length > m.Length && std::equal(spelling, spelling + length, b)) {
        m.Length = length;
        m.Scan = scan;
        m.Shift = shift;
    }
}

SpellingMatch MatchEntry(const EntryKeyTable& table, const uint8_t* b, size_t n) {
    SpellingMatch m;
    for (size_t i = 0; i < table.Count; ++i) {
        const EntryKey& k = table.Rows[i];
        Consider(m, b, n, k.Bytes, k.Length, k.Scan, k.Shift);
    }
    return m;
}

SpellingMatch MatchBuiltIn(const uint8_t* b, size_t n) {
    SpellingMatch m;
    for (const SpellingRow& row : Spellings) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(row.Bytes);
        Consider(m, b, n, bytes, std::strlen(row.Bytes), row.Scan, row.Shift);
    }
    return m;
}

// A lone Esc may be the Esc key; any longer beginning is inside a sequence.
Patience PatienceFor(size_t n) { return n == 1 ? Patience::EscWait : Patience::TailWait; }

// Whether the match decides the bytes: a whole spelling does, and a beginning
// that could still grow waits. Once settled, a beginning yields to the other
// readings.
bool Decided(const SpellingMatch& m, size_t n, bool settled, DecodeResult& r) {
    if (m.Growing && !settled) {
        r = Wait(PatienceFor(n));
        return true;
    }
    if (m.Length > 0) {
        r = ExtendedKey(m.Scan, m.Length, m.Shift);
        return true;
    }
    return false;
}

// --- ECMA-48 sequences -------------------------------------------------------

// kitty's event types, the sub-parameter after the modifier (ESC [ 1 ; 2 : 3 A):
// 1 press, 2 repeat, 3 release.
constexpr int KeyRelease = 3;

struct Params {
    int Values[4] = {0, 0, 0, 0};
    int Count = 0;
    bool Private = false;  // '<', '=', '>' or '?' lead: not a key
    int Event = 0;         // the modifier's sub-parameter; 0 when there is none
};

// Parameter bytes from b[i] up to `limit`; ':' starts a sub-parameter, which
// is skipped but for the modifier's first, the event type. Returns the index
// after them.
size_t ReadParams(const uint8_t* b, size_t i, size_t limit, Params& p) {
    int sub = 0;  // which sub-parameter of the current parameter
    for (; i < limit && IsParameter(b[i]); ++i) {
        uint8_t c = b[i];
        if (p.Count == 0) p.Count = 1;
        if (c >= '0' && c <= '9') {
            int& v = p.Values[std::min(p.Count, 4) - 1];
            if (sub == 0 && p.Count <= 4 && v < 10000) v = v * 10 + (c - '0');
            if (sub == 1 && p.Count == 2 && p.Event < 10000) p.Event = p.Event * 10 + (c - '0');
        } else if (c == ';') {
            ++p.Count;
            sub = 0;
        } else if (c == ':') {
            ++sub;
        } else {
            p.Private = true;
        }
    }
    return i;
}

DecodeResult TildeKey(int number, uint8_t final, int mods, size_t length) {
    const TildeEndRow* end = FindTildeEnd(final);
    const TildeRow* row = FindTilde(number);
    if (!end || !row) return Swallow(length);
    return Extended(row->Key, mods | end->Mods | row->Mods, length);
}

// A CSI sequence without intermediates: the keys of xterm and its kin.
DecodeResult CsiKey(const Params& p, uint8_t final, size_t length) {
    if (p.Private || p.Count > 3) return Swallow(length);
    // A release is no press: the key was read when it went down.
    if (p.Event == KeyRelease) return Swallow(length);
    if (final == '~' && p.Count == 3 && p.Values[0] == 27) {  // xterm's modifyOtherKeys
        int mods = ModsFromParam(p.Values[1]);
        return mods < 0 ? Swallow(length) : CodeKey(p.Values[2], mods, length);
    }
    if (p.Count > 2) return Swallow(length);
    if (final == '~' && p.Count == 1 && p.Values[0] == PasteStartNumber)
        return Cut(Swallow(length), SequenceCut::PasteStart);
    int mods = p.Count == 2 ? ModsFromParam(p.Values[1]) : None;
    if (mods < 0) return Swallow(length);
    if (final == 'u') return CodeKey(p.Values[0], mods, length);
    if (final == 'Z') return ExtendedKey(Scan::ShiftTab, length, true);
    if (FindTildeEnd(final)) return TildeKey(p.Values[0], final, mods, length);
    KeyId key;
    if (FindFinal(static_cast<char>(final), key) && (p.Count == 0 || p.Values[0] <= 1))
        return Extended(key, mods, length);
    return Swallow(length);
}

// X10 mouse report: ESC [ M and exactly three bytes of button and position.
constexpr size_t X10MouseLength = 6;

// ESC [ parameters intermediates final, with at least one byte after the [
DecodeResult DecodeCsi(const uint8_t* b, size_t n, bool settled) {
    if (b[2] == 'M') {
        if (n >= X10MouseLength) return Swallow(X10MouseLength);
        return settled ? Cut(Swallow(n), SequenceCut::Paused) : Wait(Patience::TailWait);
    }
    size_t limit = std::min(n, MaxSequence);
    Params p;
    size_t i = ReadParams(b, 2, limit, p);
    // rxvt's Shift with an editing key: ESC [ n $, one plain number. After two
    // numbers or a private marker, $ begins a reply's ending ($ y).
    if (i < limit && b[i] == '$' && p.Count == 1 && !p.Private) return TildeKey(p.Values[0], '$', None, i + 1);
    size_t intermediates = i;
    while (i < limit && IsIntermediate(b[i])) ++i;
    if (i >= limit) return Unfinished(n, settled);
    if (!IsFinal(b[i])) return Swallow(i);  // broken: drop up to the stray byte
    if (i > intermediates) return Swallow(i + 1);  // no key has intermediates: a reply
    return CsiKey(p, b[i], i + 1);
}

DecodeResult Ss3Key(int param, uint8_t final, size_t length) {
    int mods = ModsFromParam(param);
    if (mods < 0) return Swallow(length);
    bool shift = (mods & Shift) != 0;  // Shift with a keypad digit moves a colour as Shift+arrow does
    if (final == 'M') return Plain('\r', length, shift);  // keypad Enter
    if (final >= 'p' && final <= 'y') {
        if (shift) return Plain(static_cast<uint8_t>('0' + (final - 'p')), length, true);
        KeyId key = KeypadDigitKeys[final - 'p'];
        return key == NoKey ? Swallow(length) : Extended(key, mods, length);
    }
    if (final == KeypadPointFinal) return shift ? Plain('.', length, true) : Extended(KDel, mods, length);
    if (final >= 'j' && final <= 'o') return Plain(static_cast<uint8_t>(KeypadSigns[final - 'j']), length, shift);
    KeyId key;
    if (FindFinal(static_cast<char>(final), key)) return Extended(key, mods, length);
    return Swallow(length);
}

bool IsSs3Parameter(uint8_t c) { return (c >= '0' && c <= '9') || c == ';'; }

// ESC O [numbers separated by ;] final: the last number is the modifier
// (ESC O 1 ; 2 A, ESC O 2 r). At least one byte follows the O.
DecodeResult DecodeSs3(const uint8_t* b, size_t n, bool settled) {
    size_t limit = std::min(n, MaxSequence);
    size_t i = 2;
    int param = 0;
    for (; i < limit && IsSs3Parameter(b[i]); ++i) {
        if (b[i] == ';')
            param = 0;
        else if (param < 10000)
            param = param * 10 + (b[i] - '0');
    }
    if (i >= limit) return Unfinished(n, settled);
    if (!IsFinal(b[i])) return Swallow(i);
    return Ss3Key(param, b[i], i + 1);
}

// --- Control strings: OSC, DCS, APC, PM, SOS --------------------------------

bool IsStringIntroducer(uint8_t c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

// A string a terminal sent after its introducer of `intro` bytes, swallowed whole.
DecodeResult StringAfter(const uint8_t* b, size_t n, size_t intro, bool settled, const DecodeOptions& options) {
    StringScan s = ScanString(b + intro, n - intro, settled, intro, options);
    return Cut(Swallow(intro + s.Length), s.Open ? SequenceCut::StringOpen : SequenceCut::None);
}

// ESC and an introducer. Nothing after it within the Esc wait: the user
// pressed that Alt key. Otherwise a string a terminal sent, swallowed whole.
DecodeResult DecodeString(const uint8_t* b, size_t n, bool settled, const DecodeOptions& options) {
    if (n == 2) return settled ? AltKey(b[1], 2) : Wait(Patience::EscWait);
    return StringAfter(b, n, 2, settled, options);
}

// --- Alt with a whole key sequence, and the 8-bit controls -------------------

// The same key with Alt held: the PC's Alt scan code of the key where it has
// one. With Ctrl as well, Ctrl's code stays, as with xterm's modifiers.
DecodeResult WithAlt(DecodeResult r) {
    if (r.Key.Break) return r;
    if (r.Key.Scan == 0) {
        DecodeResult alt = AltKey(r.Key.Char, r.Length);
        alt.Key.Shift = alt.Key.Shift || r.Key.Shift;
        return alt;
    }
    if (r.Key.Scan == Scan::ShiftTab) r.Key.Scan = Scan::AltTab;
    for (const NamedKey& k : Named)
        if (r.Key.Scan == k.Plain || r.Key.Scan == k.Shifted) {
            r.Key.Scan = k.Alt;
            break;
        }
    return r;
}

// Whether a key's bytes are a sequence of their own: ESC [ or ESC O and more,
// in either form, or a key string of the terminal's description. ESC and one
// character is not: it is already Alt and that character.
bool IsKeySequence(const uint8_t* s, size_t length, const DecodeOptions& options) {
    uint8_t letter = 0;
    size_t intro = IntroducerOf(s, length, options, letter);
    if (intro > 0 && (letter == '[' || letter == 'O') && length > intro) return true;
    return options.EntryKeys && MatchEntry(*options.EntryKeys, s, length).Length == length;
}

// Whether the bytes begin with an 8-bit control, or with what may still become one.
bool BeginsWithC1(const uint8_t* b, size_t n, const DecodeOptions& options) {
    uint8_t letter = 0;
    return C1Control(b, n, options, letter) > 0 || (options.Utf8 && n == 1 && b[0] == 0xC2);
}

// ESC and, at once, the whole sequence of another key (rxvt's Alt with the
// cursor and editing keys, xterm's metaSendsEscape): that key with Alt. ESC
// before anything else is the Esc key, and what follows is read afresh.
DecodeResult AltSequence(const uint8_t* b, size_t n, bool settled, const DecodeOptions& options) {
    if (b[1] == Esc) {
        if (n == 2) return settled ? Plain(Esc, 1) : Wait(Patience::EscWait);
        if (b[2] == Esc) return Plain(Esc, 1);
    }
    DecodeResult key = DecodeKey(b + 1, n - 1, settled, options);
    if (key.Status == DecodeStatus::Incomplete) return key;
    if (key.Status != DecodeStatus::Key || !IsKeySequence(b + 1, key.Length, options)) return Plain(Esc, 1);
    DecodeResult r = WithAlt(key);
    r.Length = key.Length + 1;
    return r;
}

DecodeResult DecodeEscape(const uint8_t* b, size_t n, bool settled, const DecodeOptions& options);

// The 8-bit controls that begin a sequence, by the letter of their 7-bit form.
bool BeginsSequence(uint8_t letter) { return letter == '[' || letter == 'O' || IsStringIntroducer(letter); }

// A result read from the 7-bit form of a control, in the bytes that came.
DecodeResult InBytesThatCame(DecodeResult r, size_t intro) {
    if (r.Length > 0) r.Length = intro + (r.Length > 2 ? r.Length - 2 : 0);
    return r;
}

// An 8-bit control of `intro` bytes: the grammar of its 7-bit form ESC letter,
// read from a copy in that form. Nobody types one, so where that form would
// settle as an Alt key on its own, it is dropped; so are the other 8-bit
// controls, ST outside a string among them.
DecodeResult DecodeC1(const uint8_t* b, size_t n, size_t intro, uint8_t letter, bool settled,
                      const DecodeOptions& options) {
    if (!BeginsSequence(letter)) return Swallow(intro);
    uint8_t form[MaxSequence] = {Esc, letter};
    size_t count = 2 + std::min(n - intro, MaxSequence - 2);
    std::copy_n(b + intro, count - 2, form + 2);
    DecodeResult r;
    if (options.EntryKeys && Decided(MatchEntry(*options.EntryKeys, form, count), count, settled, r))
        return InBytesThatCame(r, intro);
    if (n == intro) return settled ? Swallow(intro) : InBytesThatCame(DecodeEscape(form, 2, false, options), intro);
    if (IsStringIntroducer(letter)) return StringAfter(b, n, intro, settled, options);
    return InBytesThatCame(DecodeEscape(form, count, settled, options), intro);
}

// ESC [ and ESC O begin every key sequence, and a terminal may send the rest
// late; only when nothing follows within the tail wait were they Alt+[ and
// Alt+O.
bool IsKeyIntroducer(uint8_t second) { return second == '[' || second == 'O'; }

DecodeResult DecodeEscape(const uint8_t* b, size_t n, bool settled, const DecodeOptions& options) {
    if (n == 1) return settled ? Cut(Plain(Esc, 1), SequenceCut::Paused) : Wait(Patience::EscWait);
    if (n == 2 && IsKeyIntroducer(b[1])) return settled ? AltKey(b[1], 2) : Wait(Patience::TailWait);
    SpellingMatch spelled = MatchBuiltIn(b, n);
    DecodeResult r;
    if (Decided(spelled, n, settled, r)) return r;
    // Cut inside a longer spelling (the console's ESC [ [ A): held for its tail.
    if (spelled.Growing && n > 2) return Cut(Swallow(n), SequenceCut::Paused);
    uint8_t second = b[1];
    if (second == '[') return DecodeCsi(b, n, settled);
    if (second == 'O') return DecodeSs3(b, n, settled);
    if (IsStringIntroducer(second)) return DecodeString(b, n, settled, options);
    if (second == Esc || BeginsWithC1(b + 1, n - 1, options)) return AltSequence(b, n, settled, options);
    return AltKey(second, 2);
}

int Utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The bytes that may follow a lead byte. Only these make a character of the
// shortest form: E0 80-9F would be overlong, ED A0-BF a surrogate, F0 80-8F
// overlong and F4 90-BF above U+10FFFF.
bool FitsAfterLead(uint8_t lead, uint8_t second) {
    switch (lead) {
        case 0xE0: return second >= 0xA0 && second <= 0xBF;
        case 0xED: return second >= 0x80 && second <= 0x9F;
        case 0xF0: return second >= 0x90 && second <= 0xBF;
        case 0xF4: return second >= 0x80 && second <= 0x8F;
        default: return (second & 0xC0) == 0x80;
    }
}

// An invalid byte is dropped: the lead and what of its character came so far,
// and the next byte starts afresh.
DecodeResult DecodeUtf8(const uint8_t* b, size_t n, bool settled) {
    int length = Utf8Length(b[0]);
    if (length == 0) return Refused(1);
    char32_t c = b[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= n) return settled ? Refused(n) : Wait(Patience::EscWait);
        bool fits = i == 1 ? FitsAfterLead(b[0], b[i]) : (b[i] & 0xC0) == 0x80;
        if (!fits) return Refused(static_cast<size_t>(i));
        c = (c << 6) | (b[i] & 0x3F);
    }
    return Character(c, static_cast<size_t>(length));
}

// The characters the terminal would turn into signals if the program let it:
// read here instead, so that a paste holding one stays text. Where one
// character is given two jobs, the terminal's order holds: interrupt, quit,
// suspend.
bool IsShellCharacter(uint8_t c, const DecodeOptions& o) {
    return c != 0 && (c == o.Intr || c == o.Quit || c == o.Susp);
}

DecodeResult ShellKey(uint8_t c, const DecodeOptions& o) {
    DecodeResult r = Plain(c, 1);
    if (c == o.Intr) {
        r.Key.Break = true;
    } else if (c == o.Quit) {
        r.Key.Quit = true;
    } else {
        r.Key.Suspend = true;
    }
    return r;
}

}  // namespace

namespace KeyGrammar {

size_t C1Control(const uint8_t* b, size_t n, const DecodeOptions& options, uint8_t& letter) {
    if (options.Utf8) {
        if (b[0] != 0xC2 || n < 2 || b[1] < 0x80 || b[1] > 0x9F) return 0;
        letter = static_cast<uint8_t>(b[1] - 0x40);
        return 2;
    }
    if (!options.RawC1 || b[0] < 0x80 || b[0] > 0x9F) return 0;
    letter = static_cast<uint8_t>(b[0] - 0x40);
    return 1;
}

size_t IntroducerOf(const uint8_t* b, size_t n, const DecodeOptions& options, uint8_t& letter) {
    if (size_t c1 = C1Control(b, n, options, letter)) return c1;
    if (b[0] != Esc || n < 2) return 0;
    letter = b[1];
    return 2;
}

StringScan ScanString(const uint8_t* b, size_t n, bool settled, size_t used, const DecodeOptions& options) {
    size_t room = used < MaxString ? MaxString - used : 0;
    for (size_t i = 0; i < n; ++i) {
        if (i >= room) return {i, false};
        if (b[i] == Bel) return {i + 1, false};
        uint8_t letter = 0;
        if (size_t c1 = C1Control(b + i, n - i, options, letter))
            return letter == '\\' ? StringScan{i + c1, false} : StringScan{i, false};
        if (options.Utf8 && b[i] == 0xC2 && i + 1 == n)  // perhaps ST, cut after its first byte
            return settled ? StringScan{n, false} : StringScan{i, true};
        if (b[i] != Esc) continue;
        if (i + 1 < n) return b[i + 1] == '\\' ? StringScan{i + 2, false} : StringScan{i, false};
        return settled ? StringScan{i + 1, false} : StringScan{i, true};  // ST may be cut after its Esc
    }
    return {n, !settled};
}

DecodeResult DecodeText(const uint8_t* b, size_t n, bool settled, const DecodeOptions& options) {
    if (b[0] < 0x80) return Plain(b[0], 1);
    if (options.Utf8) return DecodeUtf8(b, n, settled);
    if (options.RawC1 && b[0] <= 0x9F) return Swallow(1);  // a control, not a letter
    return Plain(b[0], 1);
}

PasteMarkScan ScanPasteMark(const uint8_t* b, size_t n, const DecodeOptions& options) {
    uint8_t letter = 0;
    size_t intro = IntroducerOf(b, n, options, letter);
    if (intro == 0) {
        bool cut = n == 1 && (b[0] == Esc || (options.Utf8 && b[0] == 0xC2));
        return {cut ? PasteMark::Partial : PasteMark::None, n};
    }
    if (letter != '[') return {PasteMark::None, 0};
    constexpr uint8_t Start[] = {'2', '0', '0', '~'}, End[] = {'2', '0', '1', '~'};
    size_t m = std::min(n - intro, sizeof Start);
    bool start = std::equal(b + intro, b + intro + m, Start), end = std::equal(b + intro, b + intro + m, End);
    if (m < sizeof Start) return {start || end ? PasteMark::Partial : PasteMark::None, n};
    if (start || end) return {start ? PasteMark::Start : PasteMark::End, intro + sizeof Start};
    return {PasteMark::None, 0};
}

}  // namespace KeyGrammar

bool AddEntryKey(EntryKeyTable& table, const char* bytes, uint8_t scan, bool shift) {
    if (bytes == nullptr || table.Count >= MaxEntryKeys) return false;
    size_t length = std::strlen(bytes);
    if (length == 0 || length > MaxKeyString || !IsControl(static_cast<uint8_t>(bytes[0]))) return false;
    EntryKey& row = table.Rows[table.Count++];
    std::copy_n(reinterpret_cast<const uint8_t*>(bytes), length, row.Bytes);
    row.Length = static_cast<uint8_t>(length);
    row.Scan = scan;
    row.Shift = shift;
    return true;
}

bool CtrlHIsCtrlBackspace(uint8_t eraseChar, const char* backspaceKey) {
    return eraseChar == Delete && backspaceKey != nullptr && backspaceKey[0] == static_cast<char>(Delete) &&
           backspaceKey[1] == '\0';
}

DecodeResult DecodeKey(const uint8_t* bytes, size_t count, bool settled, const DecodeOptions& options) {
    if (count == 0) return Wait(Patience::EscWait);
    uint8_t c = bytes[0];
    if (IsShellCharacter(c, options)) return ShellKey(c, options);
    // Esc and then one of them at once: the Esc key, and that key after it.
    if (c == Esc && count > 1 && IsShellCharacter(bytes[1], options)) return Plain(Esc, 1);
    if (options.EntryKeys && IsControl(c)) {
        DecodeResult r;
        if (Decided(MatchEntry(*options.EntryKeys, bytes, count), count, settled, r)) return r;
    }
    if (c == Esc) return DecodeEscape(bytes, count, settled, options);
    if (c == 0) return ExtendedKey(Scan::CtrlAt, 1);  // Ctrl+Space, Ctrl+@
    if (c == Delete) return Plain(Backspace, 1);
    if (c == Backspace) return Plain(options.CtrlHIsCtrlBackspace ? Delete : Backspace, 1);
    uint8_t letter = 0;
    if (size_t intro = C1Control(bytes, count, options, letter)) return DecodeC1(bytes, count, intro, letter, settled, options);
    return DecodeText(bytes, count, settled, options);
}
