#include "terminal/colours.h"

#include <cstring>

namespace {

// PC colours 0-15 in the ANSI order, which swaps blue and red.
constexpr int16_t PcToAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// The fixed 256-colour entries nearest the VGA colours; brown is 130, not olive.
constexpr int16_t PcTo256[16] = {16, 19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};
// How bright each PC colour looks, for telling text from its background on
// a monochrome terminal.
constexpr int8_t Luminance[16] = {0, 1, 4, 5, 2, 3, 4, 6, 3, 4, 7, 8, 5, 6, 9, 10};

TermStyle MonoStyle(uint8_t attr) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    TermStyle s{-1, -1, false, (attr & 0x80) != 0, false, false, false};
    if (Luminance[fg] == Luminance[bg]) {
        s.Invisible = true;
    } else if (Luminance[fg] < Luminance[bg]) {
        s.Reverse = true;  // dark text on a lit background
    } else {
        s.Bold = fg >= 8;
        s.Underline = (fg & 7) == 1 && bg == 0;  // blue on black, as on a mono screen
    }
    return s;
}

}  // namespace

ColourDepth ChooseColourDepth(int colours, int pairs, bool noColour) {
    if (noColour || colours < 8 || pairs < 64) return ColourDepth::Mono;
    if (colours >= 256 && pairs >= 129) return ColourDepth::Full256;
    if (colours >= 16 && pairs >= 129) return ColourDepth::Sixteen;
    return ColourDepth::Eight;
}

// Variables that only terminals of 256 colours or more set: an entry of
// fewer (mlterm's own, TERM=xterm in VTE, konsole or kitty) says less than
// the terminal shows, and its bright colours as bold may show dark.
constexpr const char* ManyColourTerminals[] = {"MLTERM", "VTE_VERSION", "KONSOLE_VERSION", "KITTY_WINDOW_ID"};

bool EnvironmentSaysManyColours(const char* (*lookup)(const char* name)) {
    const char* colorterm = lookup("COLORTERM");
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) return true;
    for (const char* name : ManyColourTerminals) {
        const char* v = lookup(name);
        if (v && *v) return true;
    }
    return false;
}

ColourDepth WithEnvironment(ColourDepth entry, bool manyColours) {
    bool few = entry == ColourDepth::Eight || entry == ColourDepth::Sixteen;
    return few && manyColours ? ColourDepth::Full256 : entry;
}

TermStyle StyleFor(uint8_t attr, ColourDepth depth) {
    if (depth == ColourDepth::Mono) return MonoStyle(attr);
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    TermStyle s{0, 0, false, (attr & 0x80) != 0, false, false, false};
    switch (depth) {
        case ColourDepth::Full256: s.Fg = PcTo256[fg]; s.Bg = PcTo256[bg]; break;
        case ColourDepth::Sixteen: s.Fg = PcToAnsi[fg]; s.Bg = PcToAnsi[bg]; break;
        default:
            s.Fg = PcToAnsi[fg & 7];
            s.Bg = PcToAnsi[bg];
            s.Bold = fg >= 8;
            break;
    }
    return s;
}
