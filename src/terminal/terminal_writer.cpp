#include "terminal/terminal_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"
#include "terminal/terminal_output.h"
#include "terminal/fatal_signal.h"
#include "terminal/terminal_families.h"
#include "terminal/terminfo.h"

namespace {

// A capability kept as its text without delays.
constexpr size_t CapSize = 48;
using CapText = char[CapSize];

// --- what the terminal description says -------------------------------------------

// How sgr0 leaves the line-drawing set: `linux` ends it (`\E[m\017`), `ansi`
// too (`\E[0;10m`), `st` keeps it (`\E[0m`, the set chosen by `\E(0`).
enum class ResetEndsAcs : uint8_t { Yes, No, Unknown };

struct Capabilities {
    CapText Reset, BoldOn, BlinkOn, UnderlineOn, ReverseOn, Clear, OrigPair;
    CapText AcsOn, AcsOff, Left, InsertOne, InsertOn, InsertOff;
    const char *Cup, *Right, *RightOne, *InsertN, *Foreground, *Background, *Show, *Hide, *Bell;
    bool ErasesInColour, WrapsAtOnce;
    ResetEndsAcs ResetAcs;
};

// A pen's colour that is the terminal's own.
constexpr int16_t DefaultColour = -1;

// What the terminal shows a cell with; colours are terminal colour numbers,
// or DefaultColour.
struct Pen {
    int16_t Fg = DefaultColour, Bg = DefaultColour;
    bool Bold = false, Blink = false, Underline = false, Reverse = false;
};

bool SamePen(const Pen& a, const Pen& b) {
    return a.Fg == b.Fg && a.Bg == b.Bg && a.Bold == b.Bold && a.Blink == b.Blink && a.Underline == b.Underline &&
           a.Reverse == b.Reverse;
}

bool PlainPen(const Pen& p) { return SamePen(p, Pen{}); }

// How each code goes out: UTF-8, or a byte of the line-drawing set, or ASCII.
struct Glyph {
    char Bytes[3];
    uint8_t Length;
    bool Acs;
    bool Blank;
};

enum class AcsState : uint8_t { Off, On, Unknown };

// The colour sequences kept (see ColourSeq).
constexpr int KeptColourCapacity = 32;

// --- the writer's state ---------------------------------------------------------

// A line or column the cursor stands on that is not known.
constexpr int UnknownPlace = -1;
// A cleared-to look in ClearedBg: no clear this frame.
constexpr int NoClear = -2;
// A blank's look in BlankLookOf: it shows more than a colour (underline).
constexpr int16_t BlankShowsMore = -3;
// A blank's look in BlankLookOf: reversed, so it shows the terminal's default foreground.
constexpr int16_t DefaultForegroundLook = -4;

struct WriterState {
    WriterSink Sink = TerminalOutputWrite;
    // A whole refresh fits, so that a key's answer leaves in one write.
    char Out[16384];
    size_t OutLength = 0;

    // What the description and the set-up say.
    Capabilities Caps;
    ColourDepth Depth = ColourDepth::Mono;
    bool Indexed256 = false;  // 256 colours that the entry's setaf cannot name: sent as 38;5 and 48;5
    int Lines = ScreenRows, Cols = ScreenCols;  // the terminal's size
    Pen PenOf[256];
    bool Invisible[256];
    int16_t BlankLookOf[256];  // the colour a blank shows, or BlankShowsMore
    Glyph Glyphs[256];

    // The terminal's state as we last left it.
    Pen Current;
    bool PenKnown = false;
    AcsState Charset = AcsState::Unknown;
    int CursorY = UnknownPlace, CursorX = UnknownPlace;
    int ClearedBg = NoClear;  // the look of a blank after a clear
    bool CursorShown = true;
    Cell Shown[ScreenRows * ScreenCols];
    bool ShownValid = false;
    CursorShape ShapeSent = CursorShape::Normal;  // the terminal's own until we change it

    // Sequences made once, as the screen first needs them.
    CapText KeptColour[KeptColourCapacity];
    int KeptColourCount = 0;
    uint8_t FgKept[256], BgKept[256];  // 1 + the index in KeptColour; 0: not made yet
    CapText UnkeptColour;
    CapText RightSeq[ScreenCols + 1];  // moves to the right, by distance
    bool RightReady[ScreenCols + 1];
    CapText ShapeInsert, ShapeOverwrite, ShapeReset;
};
WriterState W;

// --- output -------------------------------------------------------------------

// Emptied before the sink runs: an end that begins inside it writes afresh.
void Flush() {
    size_t n = W.OutLength;
    W.OutLength = 0;
    if (n > 0) W.Sink(W.Out, n);
}

void Put(const char* s, size_t n) {
    if (W.OutLength + n > sizeof W.Out) Flush();
    if (n > sizeof W.Out) {
        W.Sink(s, n);
        return;
    }
    std::memcpy(W.Out + W.OutLength, s, n);
    W.OutLength += n;
}
void Put(const char* s) {
    if (s) Put(s, std::strlen(s));
}

const char* Str(const char* name) { return TerminfoString(name); }
bool Flag(const char* name) { return TerminfoFlag(name); }

// The one padding strip: every capability string goes out without its
// "$<n>" delays (terminals that need padding talk over lines this program
// does not pace), and a delay never reaches the screen as text. A delay runs
// from "$<" to the next ">", or to the end of a string that never closes it.
struct TextPiece {
    const char* Text;
    size_t Length;     // up to the next delay
    const char* Next;  // after that delay; null at the end of the string
};

TextPiece UpToDelay(const char* p) {
    const char* delay = std::strstr(p, "$<");
    if (!delay) return {p, std::strlen(p), nullptr};
    const char* close = std::strchr(delay + 2, '>');
    return {p, static_cast<size_t>(delay - p), close ? close + 1 : nullptr};
}


void Unpadded(const char* cap, CapText& out) {
    size_t n = 0;
    for (const char* p = cap; p;) {
        TextPiece piece = UpToDelay(p);
        size_t take = piece.Length < CapSize - 1 - n ? piece.Length : CapSize - 1 - n;
        std::memcpy(out + n, piece.Text, take);
        n += take;
        p = piece.Next;
    }
    out[n] = '\0';
}

void PutUnpadded(const char* cap) {
    for (const char* p = cap; p;) {
        TextPiece piece = UpToDelay(p);
        Put(piece.Text, piece.Length);
        p = piece.Next;
    }
}


// --- line drawing ------------------------------------------------------------------

// Code page 437 to the VT100 line-drawing set: each terminal maps these keys
// to its own characters in `acsc`.
struct AcsRow {
    uint8_t Code;
    char Vt100;
};
constexpr AcsRow AcsTable[] = {
    {0xC4, 'q'}, {0xB3, 'x'}, {0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'},  // ─ │ ┌ ┐ └ ┘
    {0xC5, 'n'}, {0xC3, 't'}, {0xB4, 'u'}, {0xC1, 'v'}, {0xC2, 'w'},               // ┼ ├ ┤ ┴ ┬
    {0xDB, '0'}, {0xB1, 'a'}, {0xFE, '~'},                                         // █ ▒ ■ (bullet)
    {0x1E, '-'}, {0x1F, '.'}, {0x10, '+'}, {0x11, ','},                            // ▲ ▼ ► ◄
    {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},  // ° ± ≤ ≥ π £
};

bool IsSgr(const char* s) {
    size_t n = std::strlen(s);
    if (n < 3 || s[0] != '\033' || s[1] != '[' || s[n - 1] != 'm') return false;
    for (size_t i = 2; i + 1 < n; ++i)
        if ((s[i] < '0' || s[i] > '9') && s[i] != ';') return false;
    return true;
}

// Whether sgr0 ends the line-drawing set, keeps it, or may do either.
ResetEndsAcs ResetAcsRule() {
    if (!W.Caps.AcsOn[0]) return ResetEndsAcs::No;
    if (W.Caps.AcsOff[0] && std::strstr(W.Caps.Reset, W.Caps.AcsOff)) return ResetEndsAcs::Yes;
    // A set chosen by SGR (`\E[11m`) ends with every SGR reset; `ansi`'s sgr0 is `\E[0;10m`.
    if (IsSgr(W.Caps.AcsOn) && IsSgr(W.Caps.Reset)) return ResetEndsAcs::Yes;
    if (IsSgr(W.Caps.Reset)) return ResetEndsAcs::No;
    return ResetEndsAcs::Unknown;
}

size_t Utf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

// The terminal's own character for a line-drawing key, or 0 where `acsc` has none.
char AcsCharacter(const char* acsc, char key) {
    if (!acsc || !W.Caps.AcsOn[0]) return 0;
    for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2)
        if (acsc[i] == key) return acsc[i + 1];
    return 0;
}

void BuildGlyphs(bool utf8) {
    const char* acsc = Str("acsc");
    for (int code = 0; code < 256; ++code) {
        Glyph& g = W.Glyphs[code];
        auto c = static_cast<uint8_t>(code);
        g = Glyph{};
        g.Blank = code == ' ' || code == 0 || code == 255;
        if (g.Blank) {
            g.Bytes[0] = ' ';
            g.Length = 1;
        } else if (utf8) {
            g.Length = static_cast<uint8_t>(Utf8(Cp437ToUnicode(c), g.Bytes));
        } else if (char key = AcsFor(c); key && AcsCharacter(acsc, key)) {
            g.Bytes[0] = AcsCharacter(acsc, key);
            g.Length = 1;
            g.Acs = true;
        } else {
            g.Bytes[0] = Cp437AsciiFallback(c);
            g.Length = 1;
        }
    }
}

// --- pens --------------------------------------------------------------------

// Attribute bits of `ncv`: the renditions that cannot be shown with colours.
constexpr int NcvUnderline = 2, NcvReverse = 4, NcvBlink = 8, NcvBold = 32;

void BuildPens() {
    int ncv = W.Depth == ColourDepth::Mono ? 0 : TerminfoNumber("ncv");
    if (ncv < 0) ncv = 0;
    for (int a = 0; a < 256; ++a) {
        TermStyle s = StyleFor(static_cast<uint8_t>(a), W.Depth);
        Pen& p = W.PenOf[a];
        p.Fg = W.Depth == ColourDepth::Mono ? DefaultColour : s.Fg;
        p.Bg = W.Depth == ColourDepth::Mono ? DefaultColour : s.Bg;
        p.Bold = s.Bold && !(ncv & NcvBold);
        p.Blink = s.Blink && !(ncv & NcvBlink);
        p.Underline = s.Underline && !(ncv & NcvUnderline);
        p.Reverse = s.Reverse && !(ncv & NcvReverse);
        W.Invisible[a] = s.Invisible;
        W.BlankLookOf[a] = p.Underline ? BlankShowsMore : p.Reverse ? (p.Fg < 0 ? DefaultForegroundLook : p.Fg) : p.Bg;
    }
}

// The colour sequences, made once per colour as the screen first needs them:
// the PC's sixteen colours as foregrounds and as backgrounds. Kept together
// rather than in a row per terminal colour, so they share a page of memory.

const char* ColourSeq(int colour, bool foreground) {
    if (colour < 0 || colour > 255) return nullptr;
    uint8_t& kept = (foreground ? W.FgKept : W.BgKept)[colour];
    if (kept) return W.KeptColour[kept - 1];
    bool room = W.KeptColourCount < KeptColourCapacity;
    CapText& seq = room ? W.KeptColour[W.KeptColourCount] : W.UnkeptColour;
    if (W.Indexed256) {
        std::snprintf(seq, sizeof seq, "\033[%d;5;%dm", foreground ? 38 : 48, colour);
    } else {
        Unpadded(TerminfoParam(foreground ? W.Caps.Foreground : W.Caps.Background, colour), seq);
    }
    if (room) kept = static_cast<uint8_t>(++W.KeptColourCount);
    return seq;
}

// SGR pieces that are one ECMA-48 "CSI params m" (after any prefix, such
// as the charset reset in xterm's sgr0) are merged into one sequence.
struct SgrBuilder {
    char Params[96];
    size_t Length = 0;
    bool Any = false;

    void Add(const char* piece) {
        if (!piece || !*piece) return;
        size_t n = std::strlen(piece);
        const char* csi = std::strstr(piece, "\033[");
        bool mergeable = csi && piece[n - 1] == 'm' && std::strchr(csi + 2, '\033') == nullptr;
        for (const char* p = csi ? csi + 2 : nullptr; mergeable && p < piece + n - 1; ++p)
            if ((*p < '0' || *p > '9') && *p != ';') mergeable = false;
        size_t params = mergeable ? static_cast<size_t>(piece + n - 1 - (csi + 2)) : 0;
        if (!mergeable || Length + params + 2 > sizeof Params) {
            Emit();
            Put(piece, n);
            return;
        }
        Put(piece, static_cast<size_t>(csi - piece));  // the prefix goes out at once
        if (Any) Params[Length++] = ';';
        if (params == 0) Params[Length++] = '0';
        std::memcpy(Params + Length, csi + 2, params);
        Length += params;
        Any = true;
    }
    void Emit() {
        if (!Any) return;
        Put("\033[", 2);
        Put(Params, Length);
        Put("m", 1);
        Length = 0;
        Any = false;
    }
};

void AfterReset() {
    W.Current = Pen{};
    if (W.Caps.ResetAcs == ResetEndsAcs::Yes) {
        W.Charset = AcsState::Off;
    } else if (W.Caps.ResetAcs == ResetEndsAcs::Unknown && W.Charset == AcsState::On) {
        W.Charset = AcsState::Unknown;
    }
}

void SetPen(const Pen& want) {
    SgrBuilder sgr;
    bool turnsOff = (W.Current.Bold && !want.Bold) || (W.Current.Blink && !want.Blink) ||
                    (W.Current.Underline && !want.Underline) || (W.Current.Reverse && !want.Reverse);
    if (!W.PenKnown || turnsOff) {
        sgr.Add(W.Caps.Reset);
        AfterReset();
    }
    if (want.Bold && !W.Current.Bold) sgr.Add(W.Caps.BoldOn);
    if (want.Blink && !W.Current.Blink) sgr.Add(W.Caps.BlinkOn);
    if (want.Underline && !W.Current.Underline) sgr.Add(W.Caps.UnderlineOn);
    if (want.Reverse && !W.Current.Reverse) sgr.Add(W.Caps.ReverseOn);
    if (want.Fg != W.Current.Fg) sgr.Add(ColourSeq(want.Fg, true));
    if (want.Bg != W.Current.Bg) sgr.Add(ColourSeq(want.Bg, false));
    sgr.Emit();
    W.Current = want;
    W.PenKnown = true;
}

void SetCharset(bool acs) {
    AcsState want = acs ? AcsState::On : AcsState::Off;
    if (W.Charset == want) return;
    Put(acs ? W.Caps.AcsOn : W.Caps.AcsOff);
    W.Charset = want;
}

// --- cursor moves -------------------------------------------------------------

// Moves to the right, made once per distance: on one row they are the
// short way, and most gaps are.

const char* RightBy(int n) {
    if (n < 1 || n > ScreenCols) return nullptr;
    if (!W.RightReady[n]) {
        if (n == 1 && W.Caps.RightOne)
            Unpadded(W.Caps.RightOne, W.RightSeq[n]);
        else
            Unpadded(TerminfoParam(W.Caps.Right, n), W.RightSeq[n]);
        W.RightReady[n] = true;
    }
    return W.RightSeq[n][0] ? W.RightSeq[n] : nullptr;
}

void Move(int y, int x) {
    if (y == W.CursorY && x == W.CursorX) return;
    const char* relative = nullptr;
    if (y == W.CursorY && W.CursorX != UnknownPlace && x > W.CursorX) relative = RightBy(x - W.CursorX);
    if (y == W.CursorY && x == W.CursorX - 1 && W.Caps.Left[0]) relative = W.Caps.Left;
    if (relative) {
        Put(relative);
    } else {
        CapText absolute;
        Unpadded(TerminfoParam(W.Caps.Cup, y, x), absolute);
        Put(absolute);
    }
    W.CursorY = y;
    W.CursorX = x;
}

// --- cells --------------------------------------------------------------------

bool IsBlank(const Cell& cell) { return W.Glyphs[cell.Char].Blank || W.Invisible[cell.Attr]; }

bool SameLook(const Cell& a, const Cell& b) {
    bool blankA = IsBlank(a), blankB = IsBlank(b);
    if (a.Attr == b.Attr) return a.Char == b.Char || (blankA && blankB);
    if (blankA && blankB) {
        int look = W.BlankLookOf[a.Attr];
        return look != BlankShowsMore && look == W.BlankLookOf[b.Attr];
    }
    if (blankA || blankB) return false;
    return a.Char == b.Char && SamePen(W.PenOf[a.Attr], W.PenOf[b.Attr]);
}

bool LooksCleared(const Cell& cell) {
    return W.ClearedBg != NoClear && IsBlank(cell) && W.BlankLookOf[cell.Attr] == W.ClearedBg;
}

// A blank shows only its background: any pen with that background will do.
bool PenFitsBlank(const Pen& want) {
    return W.PenKnown && !W.Current.Underline && !want.Underline && !W.Current.Reverse && !want.Reverse &&
           W.Current.Bg == want.Bg;
}

void WriteCell(int y, int x, const Cell& cell) {
    Move(y, x);
    const Pen& want = W.PenOf[cell.Attr];
    bool blank = IsBlank(cell);
    if (blank ? !PenFitsBlank(want) : !(W.PenKnown && SamePen(W.Current, want))) SetPen(want);
    const Glyph& g = W.Glyphs[blank ? ' ' : cell.Char];
    if (!blank) SetCharset(g.Acs);
    if (W.OutLength + sizeof g.Bytes > sizeof W.Out) Flush();
    std::memcpy(W.Out + W.OutLength, g.Bytes, g.Length);
    W.OutLength += g.Length;
    ++W.CursorX;
    // Past the last column the cursor waits to wrap; where it is then
    // differs between terminals.
    if (W.CursorX >= W.Cols) W.CursorY = W.CursorX = UnknownPlace;
}

// Whether the cursor stands on (y, x) and the pen can write `cell`, a
// blank, for one byte: cheaper than moving over a short gap.
bool CanFill(int y, int x, const Cell& cell) {
    return W.CursorY == y && W.CursorX == x && IsBlank(cell) && PenFitsBlank(W.PenOf[cell.Attr]);
}

// On a terminal that wraps as soon as the last column is written (`am`
// without `xenl`), the bottom-right cell would scroll the whole screen up.
// Where the terminal can insert, column 80's character goes to column 79 and
// column 79's is inserted before it; otherwise the cell stays as it is.
bool CanInsert() { return W.Caps.InsertOne[0] || W.Caps.InsertN || (W.Caps.InsertOn[0] && W.Caps.InsertOff[0]); }

void WriteCornerByInserting(int y, const Cell& before, const Cell& corner) {
    int x = W.Cols - 2;
    WriteCell(y, x, corner);
    Move(y, x);
    if (W.Caps.InsertOne[0]) {
        Put(W.Caps.InsertOne);
    } else if (W.Caps.InsertN) {
        CapText one;
        Unpadded(TerminfoParam(W.Caps.InsertN, 1), one);
        Put(one);
    } else {
        Put(W.Caps.InsertOn);
    }
    bool insertMode = !W.Caps.InsertOne[0] && !W.Caps.InsertN;
    WriteCell(y, x, before);
    if (insertMode) Put(W.Caps.InsertOff);
}

constexpr int MaxFill = 3;  // blanks written over rather than moved across: a move costs 3 or more

void PresentRow(const Cell* cells, Cell* shown, int y, bool full) {
    bool send[ScreenCols];
    for (int x = 0; x < ScreenCols; ++x) send[x] = !(full ? LooksCleared(cells[x]) : SameLook(shown[x], cells[x]));
    int end = ScreenCols;
    bool corner = false;
    if (W.Caps.WrapsAtOnce && y == W.Lines - 1 && W.Cols == ScreenCols) {
        corner = send[ScreenCols - 1] && CanInsert();
        end = corner ? ScreenCols - 2 : ScreenCols - 1;
    }
    for (int x = 0; x < end; ++x) {
        bool write = send[x];
        if (!write && CanFill(y, x, cells[x])) {
            int next = x + 1;
            while (next < end && next - x < MaxFill && !send[next]) ++next;
            write = next < end && send[next];
        }
        if (write) WriteCell(y, x, cells[x]);
    }
    if (corner) WriteCornerByInserting(y, cells[ScreenCols - 2], cells[ScreenCols - 1]);
    std::memcpy(shown, cells, sizeof(Cell) * ScreenCols);
}

// Clears the whole terminal to the background most blanks of the frame show,
// where the terminal erases in the current colour.
void ClearFor(const Cell* cells) {
    int count[256] = {};
    int best = 0;
    int16_t bg = DefaultColour;
    if (W.Caps.ErasesInColour && W.Depth != ColourDepth::Mono) {
        for (int i = 0; i < ScreenRows * ScreenCols; ++i) {
            const Cell& c = cells[i];
            int16_t look = W.BlankLookOf[c.Attr];
            if (!IsBlank(c) || look < 0 || W.PenOf[c.Attr].Reverse) continue;
            if (++count[look] > best) {
                best = count[look];
                bg = look;
            }
        }
    }
    Pen pen{};
    pen.Bg = bg;
    if (!W.PenKnown || !SamePen(W.Current, pen)) SetPen(pen);
    Put(W.Caps.Clear);
    W.CursorY = W.CursorX = 0;
    W.ClearedBg = pen.Bg;
}

// --- the cursor ---------------------------------------------------------------

// The entry's cursor shapes; without `Ss`, those its terminal's family is known by.
void ReadShapes(const char* term) {
    const TerminalFamily* family = FindTerminalFamily(term);
    const CursorShapeBytes* known = family && family->Shapes.Insert ? &family->Shapes : nullptr;
    const char* set = TerminfoNumericString("Ss");
    const char* reset = Str("Se");
    Unpadded(set ? TerminfoParam(set, 4) : known ? known->Insert : nullptr, W.ShapeInsert);
    Unpadded(set ? TerminfoParam(set, 2) : known ? known->Overwrite : nullptr, W.ShapeOverwrite);
    Unpadded(reset ? reset : known ? known->Reset : TerminfoParam(set, 0), W.ShapeReset);
}

void SendShape(CursorShape shape) {
    if (shape == CursorShape::Hidden || shape == W.ShapeSent) return;
    Put(shape == CursorShape::Insert ? W.ShapeInsert : shape == CursorShape::Overwrite ? W.ShapeOverwrite : W.ShapeReset);
    W.ShapeSent = shape;
    FatalSignalShape(shape == CursorShape::Normal ? nullptr : W.ShapeReset);
}

void ShowCursor(bool shown) {
    if (W.CursorShown == shown) return;
    PutUnpadded(shown ? W.Caps.Show : W.Caps.Hide);
    W.CursorShown = shown;
}

// The capabilities the writer keeps: some as their text with delays taken
// out, the rest as the entry's own string. A parametrized one that cannot
// take numbers counts as absent.
struct KeptText {
    const char* Name;
    CapText Capabilities::*Field;
};
constexpr KeptText KeptTexts[] = {
    {"sgr0", &Capabilities::Reset},      {"bold", &Capabilities::BoldOn},     {"blink", &Capabilities::BlinkOn},
    {"smul", &Capabilities::UnderlineOn}, {"rev", &Capabilities::ReverseOn},  {"clear", &Capabilities::Clear},
    {"op", &Capabilities::OrigPair},     {"smacs", &Capabilities::AcsOn},     {"rmacs", &Capabilities::AcsOff},
    {"cub1", &Capabilities::Left},       {"ich1", &Capabilities::InsertOne},  {"smir", &Capabilities::InsertOn},
    {"rmir", &Capabilities::InsertOff},
};
struct KeptString {
    const char* Name;
    const char* Capabilities::*Field;
    bool Parametrized;
};
constexpr KeptString KeptStrings[] = {
    {"cup", &Capabilities::Cup, true},         {"cuf", &Capabilities::Right, true},
    {"ich", &Capabilities::InsertN, true},     {"setaf", &Capabilities::Foreground, true},
    {"setab", &Capabilities::Background, true}, {"cuf1", &Capabilities::RightOne, false},
    {"cnorm", &Capabilities::Show, false},     {"civis", &Capabilities::Hide, false},
    {"bel", &Capabilities::Bell, false},
};

void ReadCapabilities() {
    for (const KeptText& cap : KeptTexts) Unpadded(Str(cap.Name), W.Caps.*cap.Field);
    for (const KeptString& cap : KeptStrings)
        W.Caps.*cap.Field = cap.Parametrized ? TerminfoNumericString(cap.Name) : Str(cap.Name);
    W.Caps.ErasesInColour = Flag("bce");
    W.Caps.WrapsAtOnce = Flag("am") && !Flag("xenl");
    W.Caps.ResetAcs = ResetAcsRule();
}

}  // namespace

char AcsFor(uint8_t code) {
    for (const AcsRow& row : AcsTable)
        if (row.Code == code) return row.Vt100;
    return 0;
}

void WriterSetSink(WriterSink sink) { W.Sink = sink ? sink : TerminalOutputWrite; }

void WriterStart(const WriterSetup& setup) {
    W.Depth = setup.Depth;
    W.Indexed256 = W.Depth == ColourDepth::Full256 && TerminfoNumber("colors") < 256;
    ReadCapabilities();
    BuildPens();
    BuildGlyphs(setup.Utf8);
    ReadShapes(setup.Term);
    W.KeptColourCount = 0;
    std::memset(W.FgKept, 0, sizeof W.FgKept);
    std::memset(W.BgKept, 0, sizeof W.BgKept);
    std::memset(W.RightReady, 0, sizeof W.RightReady);
    W.OutLength = 0;
    W.PenKnown = false;
    W.Current = Pen{};
    W.Charset = W.Caps.AcsOn[0] ? AcsState::Unknown : AcsState::Off;
    W.CursorShown = true;
    W.ShapeSent = CursorShape::Normal;
    WriterResize(setup.Lines, setup.Cols);
}

void WriterResize(int lines, int cols) {
    W.Lines = lines;
    W.Cols = cols;
    W.ShownValid = false;
    W.CursorY = W.CursorX = UnknownPlace;
}

int WriterLines() { return W.Lines; }
int WriterCols() { return W.Cols; }

void WriterPresent(const WriterFrame& frame) {
    bool visible = frame.Shape != CursorShape::Hidden;
    if (!visible) ShowCursor(false);
    bool full = !W.ShownValid;
    if (full) ClearFor(frame.Cells);
    for (int row = 0; row < ScreenRows; ++row) {
        int y = frame.LineOf[row];
        if (y >= 0) PresentRow(frame.Cells + row * ScreenCols, W.Shown + row * ScreenCols, y, full);
    }
    W.ShownValid = true;
    W.ClearedBg = NoClear;
    if (frame.CursorLine >= 0) Move(frame.CursorLine, frame.CursorColumn);
    if (visible) {
        ShowCursor(true);
        SendShape(frame.Shape);
    }
    Flush();
}

void WriterNote(const char* text) {
    ShowCursor(false);
    if (!W.PenKnown || !PlainPen(W.Current)) SetPen(Pen{});
    SetCharset(false);
    Put(W.Caps.Clear);
    W.CursorY = W.CursorX = 0;
    size_t n = std::strlen(text);
    Put(text, n < static_cast<size_t>(W.Cols) ? n : static_cast<size_t>(W.Cols));
    W.CursorY = W.CursorX = UnknownPlace;
    W.ShownValid = false;
    Flush();
}

void WriterMoveToLine(int y) { Move(y, 0); }

void WriterSend(const char* capability) { PutUnpadded(capability); }

void WriterBell() {
    if (W.Caps.Bell)
        PutUnpadded(W.Caps.Bell);
    else
        Put("\a", 1);
    Flush();
}

void WriterRestore() {
    if (!W.PenKnown || !PlainPen(W.Current)) {
        Put(W.Caps.Reset);
        AfterReset();
        W.PenKnown = true;
    }
    if (W.Charset != AcsState::Off) SetCharset(false);
    if (W.Depth != ColourDepth::Mono) Put(W.Caps.OrigPair);
    ShowCursor(true);
    if (W.ShapeSent != CursorShape::Normal) {
        Put(W.ShapeReset);
        W.ShapeSent = CursorShape::Normal;
        FatalSignalShape(nullptr);
    }
    Flush();
}

void WriterFlush() { Flush(); }

void WriterForget() {
    W.PenKnown = false;
    W.Charset = W.Caps.AcsOn[0] ? AcsState::Unknown : AcsState::Off;
    W.CursorShown = false;
    W.ShownValid = false;
    W.CursorY = W.CursorX = UnknownPlace;
}
