#pragma once
// How a PC attribute byte shows on a terminal of a given colour depth.
#include <cstdint>

enum class ColourDepth : uint8_t { Mono, Eight, Sixteen, Full256 };

struct TermStyle {
    int16_t Fg, Bg;  // terminal colour numbers; -1 on a monochrome terminal
    bool Bold, Blink, Underline, Reverse, Invisible;
};

ColourDepth ChooseColourDepth(int colours, int pairs, bool noColour);
// Whether the environment says the terminal shows 256 colours or more, given
// a lookup such as getenv: COLORTERM=truecolor or 24bit, or a variable that
// only such terminals set (MLTERM, VTE_VERSION, KONSOLE_VERSION, KITTY_WINDOW_ID).
bool EnvironmentSaysManyColours(const char* (*lookup)(const char* name));
// An entry of 8 or 16 colours in a terminal that shows more draws as for 256;
// any other depth stays.
ColourDepth WithEnvironment(ColourDepth entry, bool manyColours);
TermStyle StyleFor(uint8_t attr, ColourDepth depth);
