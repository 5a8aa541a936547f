#pragma once
// Code page 437 and Unicode.
#include <cstdint>

// The glyph each code shows as on a PC screen (0 shows as a space).
char32_t Cp437ToUnicode(uint8_t code);
// The code whose glyph is `c`, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t c);
// A plain ASCII stand-in for terminals that cannot show the glyph.
char Cp437AsciiFallback(uint8_t code);
