#pragma once
// How a PC attribute byte shows on a terminal of a given colour depth.
#include <cstdint>

enum class ColourDepth : uint8_t { Mono, Eight, Sixteen, Full256 };

struct TermStyle {
    int16_t Fg, Bg;  // terminal colour numbers; -1 on a monochrome terminal
    bool Bold, Blink, Underline, Reverse, Invisible;
};

ColourDepth ChooseColourDepth(int colours, int pairs, bool noColour);
TermStyle StyleFor(uint8_t attr, ColourDepth depth);
