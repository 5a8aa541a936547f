#include "terminal/terminal_writer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "pc/cp437.h"

namespace {

// What the terminal shows a cell with; colours are terminal colour numbers,
// -1 the terminal's default.
struct Pen {
    int16_t Fg = -1, Bg = -1;
    bool Bold = false, Blink = false, Underline = false, Reverse = false;
};

ColourDepth Depth = ColourDepth::Mono;
Pen PenOf[256];
bool Invisible[256];

// The pen the terminal has now; unknown after anyone else wrote to it.
Pen Current;
bool PenKnown = false;
int CursorY = -1, CursorX = -1;  // -1: unknown
int ClearedBg = -2;              // the look of a blank after WriterClear; -2: none

char Out[16384];
size_t OutLength = 0;

void Flush() {
    size_t done = 0;
    while (done < OutLength) {
        ssize_t n = write(STDOUT_FILENO, Out + done, OutLength - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            break;  // the terminal is gone; the key reader will notice
        }
    }
    OutLength = 0;
}

void Put(const char* s, size_t n) {
    if (OutLength + n > sizeof Out) Flush();
    std::memcpy(Out + OutLength, s, n);
    OutLength += n;
}
void Put(const char* s) {
    if (s) Put(s, std::strlen(s));
}

bool Usable(const char* cap) { return cap != nullptr && cap != reinterpret_cast<const char*>(-1); }

// A capability without its "$<n>" delays: terminals that need padding
// talk over lines this program does not pace.
constexpr size_t CapSize = 48;
using CapText = char[CapSize];

void Unpadded(const char* cap, CapText& out) {
    size_t n = 0;
    for (const char* p = Usable(cap) ? cap : ""; *p && n + 1 < CapSize; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        out[n++] = *p;
    }
    out[n] = '\0';
}

// Capability strings without delays.
CapText Reset, BoldOn, BlinkOn, UnderlineOn, ReverseOn, Clear;
const char *Cup, *Right;
bool ErasesInColour = false;

// The colour sequences, made once per colour as the screen first needs them:
// the PC's sixteen colours as foregrounds and as backgrounds. Kept together
// rather than in a row per terminal colour, so they share a page of memory.
constexpr int KeptColourCapacity = 32;
CapText KeptColour[KeptColourCapacity];
int KeptColourCount = 0;
uint8_t FgKept[256], BgKept[256];  // 1 + the index in KeptColour; 0: not made yet
CapText UnkeptColour;

const char* ColourSeq(int colour, bool foreground) {
    if (colour < 0 || colour > 255) return nullptr;
    uint8_t& kept = (foreground ? FgKept : BgKept)[colour];
    if (kept) return KeptColour[kept - 1];
    bool room = KeptColourCount < KeptColourCapacity;
    CapText& seq = room ? KeptColour[KeptColourCount] : UnkeptColour;
    const char* cap = foreground ? set_a_foreground : set_a_background;
    Unpadded(Usable(cap) ? tiparm(cap, colour) : nullptr, seq);
    if (room) kept = static_cast<uint8_t>(++KeptColourCount);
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

void SetPen(const Pen& want) {
    SgrBuilder sgr;
    bool turnsOff = (Current.Bold && !want.Bold) || (Current.Blink && !want.Blink) ||
                    (Current.Underline && !want.Underline) || (Current.Reverse && !want.Reverse);
    if (!PenKnown || turnsOff) {
        sgr.Add(Reset);
        Current = Pen{};
    }
    if (want.Bold && !Current.Bold) sgr.Add(BoldOn);
    if (want.Blink && !Current.Blink) sgr.Add(BlinkOn);
    if (want.Underline && !Current.Underline) sgr.Add(UnderlineOn);
    if (want.Reverse && !Current.Reverse) sgr.Add(ReverseOn);
    if (want.Fg != Current.Fg) sgr.Add(ColourSeq(want.Fg, true));
    if (want.Bg != Current.Bg) sgr.Add(ColourSeq(want.Bg, false));
    sgr.Emit();
    Current = want;
    PenKnown = true;
}

bool IsBlank(const Cell& cell) {
    return Invisible[cell.Attr] || cell.Char == ' ' || cell.Char == 0 || cell.Char == 255;
}

// The colour a blank cell shows, or -3 when its look depends on more than
// its background (underline).
int BlankLook(uint8_t attr) {
    const Pen& p = PenOf[attr];
    if (p.Underline) return -3;
    return p.Reverse ? (p.Fg < 0 ? -4 : p.Fg) : p.Bg;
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

}  // namespace

void WriterStart(ColourDepth depth) {
    Depth = depth;
    for (int a = 0; a < 256; ++a) {
        TermStyle s = StyleFor(static_cast<uint8_t>(a), depth);
        Pen& p = PenOf[a];
        p.Fg = depth == ColourDepth::Mono ? -1 : s.Fg;
        p.Bg = depth == ColourDepth::Mono ? -1 : s.Bg;
        p.Bold = s.Bold;
        p.Blink = s.Blink;
        p.Underline = s.Underline;
        p.Reverse = s.Reverse;
        Invisible[a] = s.Invisible;
    }
    Unpadded(exit_attribute_mode, Reset);
    Unpadded(enter_bold_mode, BoldOn);
    Unpadded(enter_blink_mode, BlinkOn);
    Unpadded(enter_underline_mode, UnderlineOn);
    Unpadded(enter_reverse_mode, ReverseOn);
    Unpadded(clear_screen, Clear);
    Cup = cursor_address;
    Right = parm_right_cursor;
    ErasesInColour = back_color_erase;
    PenKnown = false;
    CursorY = CursorX = -1;
    ClearedBg = -2;
}

bool WriterSameLook(const Cell& a, const Cell& b) {
    if (a.Attr == b.Attr) return a.Char == b.Char || (IsBlank(a) && IsBlank(b));
    if (IsBlank(a) && IsBlank(b)) {
        int look = BlankLook(a.Attr);
        return look != -3 && look == BlankLook(b.Attr);
    }
    if (Invisible[a.Attr] || Invisible[b.Attr]) return false;
    const Pen &p = PenOf[a.Attr], &q = PenOf[b.Attr];
    return a.Char == b.Char && p.Fg == q.Fg && p.Bg == q.Bg && p.Bold == q.Bold && p.Blink == q.Blink &&
           p.Underline == q.Underline && p.Reverse == q.Reverse;
}

void WriterClear(const Cell* cells) {
    int count[256] = {};
    uint8_t pick = 0;
    int best = -1;
    if (ErasesInColour && Depth != ColourDepth::Mono) {
        for (int i = 0; i < ScreenRows * ScreenCols; ++i) {
            const Cell& c = cells[i];
            if (!IsBlank(c) || BlankLook(c.Attr) < 0 || PenOf[c.Attr].Reverse) continue;
            int bg = PenOf[c.Attr].Bg;
            if (++count[bg] > best) {
                best = count[bg];
                pick = c.Attr;
            }
        }
    }
    Pen pen{};
    if (best > 0) pen.Bg = PenOf[pick].Bg;
    SetPen(pen);
    Put(Clear);
    CursorY = CursorX = 0;
    ClearedBg = pen.Bg;
}

bool WriterCleared(const Cell& cell) {
    return ClearedBg != -2 && IsBlank(cell) && BlankLook(cell.Attr) == ClearedBg && ClearedBg != -3;
}

// Moves to the right, made once per distance: on one row they are the
// short way, and most gaps are.
CapText RightSeq[ScreenCols + 1];
bool RightReady[ScreenCols + 1];

static const char* RightBy(int n) {
    if (n < 1 || n > ScreenCols) return nullptr;
    if (!RightReady[n]) {
        if (n == 1 && Usable(cursor_right))
            Unpadded(cursor_right, RightSeq[n]);
        else
            Unpadded(Usable(Right) ? tiparm(Right, n) : nullptr, RightSeq[n]);
        RightReady[n] = true;
    }
    return RightSeq[n][0] ? RightSeq[n] : nullptr;
}

void WriterMove(int y, int x) {
    if (y == CursorY && x == CursorX) return;
    const char* right = y == CursorY && CursorX >= 0 && x > CursorX ? RightBy(x - CursorX) : nullptr;
    if (right) {
        Put(right);
    } else {
        CapText absolute;
        Unpadded(Usable(Cup) ? tiparm(Cup, y, x) : nullptr, absolute);
        Put(absolute);
    }
    CursorY = y;
    CursorX = x;
}

void WriterCell(int y, int x, const Cell& cell) {
    WriterMove(y, x);
    const Pen& want = PenOf[cell.Attr];
    bool blank = IsBlank(cell);
    // A blank shows only its background: any pen with that background will do.
    bool penFits = PenKnown && (blank ? (!Current.Underline && !want.Underline && !Current.Reverse &&
                                         !want.Reverse && Current.Bg == want.Bg)
                                      : (Current.Fg == want.Fg && Current.Bg == want.Bg &&
                                         Current.Bold == want.Bold && Current.Blink == want.Blink &&
                                         Current.Underline == want.Underline && Current.Reverse == want.Reverse));
    if (!penFits) SetPen(want);
    char glyph[4];
    size_t n = blank ? (glyph[0] = ' ', 1) : Utf8(Cp437ToUnicode(cell.Char), glyph);
    Put(glyph, n);
    ++CursorX;
    // Past the last column the cursor waits to wrap; where it is then
    // differs between terminals.
    if (CursorX >= COLS) CursorY = CursorX = -1;
}

bool WriterCanFill(int y, int x, const Cell& cell) {
    const Pen& p = PenOf[cell.Attr];
    return PenKnown && CursorY == y && CursorX == x && IsBlank(cell) && !p.Underline && !p.Reverse &&
           !Current.Underline && !Current.Reverse && Current.Bg == p.Bg;
}

void WriterFlush() { Flush(); }

void WriterFinish() {
    if (PenKnown && (Current.Fg != -1 || Current.Bg != -1 || Current.Bold || Current.Blink ||
                     Current.Underline || Current.Reverse))
        Put(Reset);
    Current = Pen{};
    Flush();
    ClearedBg = -2;
}
