/*
 * Checks the code page 437 tables three ways: spot values of the byte-to-Unicode map, that bytes 1
 * to 255 each map to a distinct printable code point that maps back to the same byte, and that the
 * ASCII fallback for all 256 bytes is a printable ASCII character.
 */
#include <gtest/gtest.h>

#include <set>

#include "pc/cp437.h"

namespace {

TEST(Cp437, SpotGlyphs) {
    const std::pair<int, char32_t> cases[] = {
        {0, U' '}, {1, U'☺'}, {16, U'►'}, {30, U'▲'}, {31, U'▼'}, {127, U'⌂'}, {'A', U'A'},
        {130, U'é'}, {179, U'│'}, {196, U'─'}, {218, U'┌'}, {219, U'█'}, {254, U'■'}, {255, U'\u00A0'},
    };
    for (auto [code, glyph] : cases) EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(code)), glyph) << code;
}

TEST(Cp437, EveryCodeShowsAsAPrintableGlyphOfItsOwn) {
    std::set<char32_t> seen;
    // Starts at 1 because code 0 shows as a plain space, which code 32 also gives, so including it
    // would break the one-glyph-per-code check.
    for (int code = 1; code < 256; ++code) {
        char32_t g = Cp437ToUnicode(static_cast<uint8_t>(code));
        EXPECT_GE(g, U' ') << code;  // never a control character
        EXPECT_NE(g, U'\x7f') << code;
        // insert reports false for a glyph already seen, so any failure names the later of the two
        // codes.
        EXPECT_TRUE(seen.insert(g).second) << "code " << code << " shares its glyph";
        EXPECT_EQ(UnicodeToCp437(g), code);
    }
}

// Covers all 256 codes, code 0 included: each fallback must lie between space and tilde.
TEST(Cp437, AsciiStandInsArePrintable) {
    for (int code = 0; code < 256; ++code) {
        char c = Cp437AsciiFallback(static_cast<uint8_t>(code));
        EXPECT_GE(c, ' ') << code;
        EXPECT_LT(c, '\x7f') << code;
    }
}

}  // namespace
