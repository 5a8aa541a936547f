// The exact bytes the writer sends for a picture, on terminal types loaded by
// name from the system's terminfo (no terminal needed).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/video.h"
#include "terminal/colours.h"
#include "terminal/terminal_writer.h"
#include "terminal/terminfo.h"

namespace {

std::string Sent;
void Capture(const char* bytes, size_t count) { Sent.append(bytes, count); }

// Text in code page 437 at a column and row, in one attribute.
struct Put {
    int Column, Row;
    uint8_t Attr;
    const char* Text;
};
using Picture = std::vector<Put>;

struct Screen {
    Cell Cells[ScreenRows * ScreenCols];
    explicit Screen(const Picture& picture) {
        for (Cell& c : Cells) c = Cell{' ', 0x07};
        for (const Put& p : picture) {
            int i = (p.Row - 1) * ScreenCols + (p.Column - 1);
            for (const char* t = p.Text; *t; ++t) Cells[i++] = Cell{static_cast<uint8_t>(*t), p.Attr};
        }
    }
};

constexpr int8_t AllLines[ScreenRows] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                         13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

enum class Charset : uint8_t { Utf8, LineDrawing };
enum class Colours : uint8_t { AsTheEntrySays, None, ByTheEnvironment };

// Loads `term` and starts the writer on an 80x25 terminal of that type.
void Start(const char* term, Charset charset, Colours colours = Colours::AsTheEntrySays) {
    int devNull = open("/dev/null", O_WRONLY);
    ASSERT_EQ(LoadTerminfo(term, devNull), TerminfoLoad::Loaded) << term;
    close(devNull);
    ColourDepth depth = colours == Colours::None
                            ? ColourDepth::Mono
                            : ChooseColourDepth(TerminfoNumber("colors"), TerminfoNumber("pairs"), false);
    if (colours == Colours::ByTheEnvironment) depth = WithEnvironment(depth, true);
    WriterSetSink(Capture);
    WriterStart(WriterSetup{depth, charset == Charset::Utf8, ScreenRows, ScreenCols, term});
    Sent.clear();
}

// Column and row 0: no resting place for the cursor, it stays where the last write left it.
std::string Present(const Picture& picture, CursorShape shape = CursorShape::Hidden, int column = 0, int row = 0) {
    Screen screen(picture);
    Sent.clear();
    WriterPresent(WriterFrame{screen.Cells, AllLines, shape, row - 1, column - 1});
    return Sent;
}

std::string Visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "\\E";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct Case {
    const char* Name;
    const char* Term;
    Charset Set;
    Colours Colour;
    bool FromBlank;   // the first frame, over a screen the writer clears itself
    Picture Before;   // otherwise what the terminal shows already
    Picture After;
    const char* Bytes;
};

const Picture Title = {{3, 1, 0x1E, "AB"}};
const Picture Frame = {{1, 1, 0x1B, "\xDA\xC4\xBF"}};  // ┌─┐ light cyan on blue

const Case Cases[] = {
    // The first frame: clear in the colour most blanks show, then only what differs from it.
    {"first frame in 256 colours", "xterm-256color", Charset::Utf8, Colours::AsTheEntrySays, true, {}, Title,
     "\\E[?25l\\E(B\\E[0;48;5;16m\\E[H\\E[2J  \\E[38;5;227;48;5;19mAB"},
    {"16 colours: bright as 90-97, never bold", "xterm-16color", Charset::Utf8, Colours::AsTheEntrySays, true, {},
     Title, "\\E[?25l\\E(B\\E[0;40m\\E[H\\E[2J  \\E[93;44mAB"},
    {"8 colours: bright as bold", "xterm", Charset::Utf8, Colours::AsTheEntrySays, true, {}, Title,
     "\\E[?25l\\E(B\\E[0;40m\\E[H\\E[2J  \\E[1;33;44mAB"},
    // An 8-colour entry where the environment says the terminal shows 256:
    // the entry's setaf cannot say 38;5, so the writer does.
    {"8 colours raised to 256 by the environment", "xterm", Charset::Utf8, Colours::ByTheEnvironment, true, {},
     Title, "\\E[?25l\\E(B\\E[0;48;5;16m\\E[H\\E[2J  \\E[38;5;227;48;5;19mAB"},
    // Only the changed cells; blanks across a gap of up to three are cheaper than a move.
    // The cursor stands after "AB" (column 5).
    {"a change two blanks on", "xterm-256color", Charset::Utf8, Colours::AsTheEntrySays, false, Title,
     {{3, 1, 0x1E, "AB  C"}}, "  C"},
    {"a change far on moves right", "xterm-256color", Charset::Utf8, Colours::AsTheEntrySays, false, Title,
     {{3, 1, 0x1E, "AB"}, {20, 1, 0x1E, "C"}}, "\\E[15CC"},
    {"a blank that already looks right is left alone", "xterm-256color", Charset::Utf8,
     Colours::AsTheEntrySays, false, Title, {{3, 1, 0x1E, "AB"}, {10, 1, 0x07, " "}, {10, 1, 0x00, " "}}, ""},
    {"switching bold off needs the reset", "xterm", Charset::Utf8, Colours::AsTheEntrySays, false, Title,
     {{3, 1, 0x1E, "AB"}, {3, 2, 0x17, "x"}}, "\\E[2;3H\\E(B\\E[0;37;44mx"},
    // The two character sets.
    {"line drawing as UTF-8", "linux", Charset::Utf8, Colours::AsTheEntrySays, true, {}, Frame,
     "\\E[?25l\\E[?1c\\E[m\\x0F\\E[40m\\E[H\\E[J\\E[1;36;44m\\xE2\\x94\\x8C\\xE2\\x94\\x80\\xE2\\x94\\x90"},
    {"line drawing through the entry's set", "linux", Charset::LineDrawing, Colours::AsTheEntrySays, true, {},
     Frame, "\\E[?25l\\E[?1c\\E[m\\x0F\\E[40m\\E[H\\E[J\\E[1;36;44m\\x0Elqk"},
    {"the set ends for plain text", "linux", Charset::LineDrawing, Colours::AsTheEntrySays, false, Frame,
     {{1, 1, 0x1B, "\xDA\xC4\xBF"}, {5, 1, 0x1B, "ok"}}, "\\E[C\\x0Fok"},
    {"sgr0 ends the set too", "linux", Charset::LineDrawing, Colours::AsTheEntrySays, false, Frame,
     {{1, 1, 0x1B, "\xDA\xC4\xBF"}, {1, 2, 0x03, "\xC4"}}, "\\E[2;1H\\E[m\\x0F\\E[36;40m\\x0Eq"},
    {"ASCII where the set has no such character", "vt100", Charset::LineDrawing, Colours::AsTheEntrySays, true,
     {}, {{1, 1, 0x0F, "\x01\xC4"}}, "\\E[m\\x0F\\E[H\\E[J\\E[1m@\\x0Eq"},
    {"a set chosen by SGR, with the entry's own bytes", "ansi", Charset::LineDrawing, Colours::AsTheEntrySays,
     false, {}, {{2, 3, 0x07, "\xC4"}}, "\\E[3;2H\\E[11m\\xC4"},
    // Monochrome: bold, underline and reverse instead of colours. Its sgr0
    // leaves the line-drawing set as it was, so the set is ended once.
    {"monochrome entry", "xterm-mono", Charset::Utf8, Colours::AsTheEntrySays, true, {},
     {{1, 1, 0x70, "r"}, {1, 2, 0x01, "u"}, {1, 3, 0x0F, "b"}},
     "\\E[0m\\E[H\\E[2J\\E[7m\\x0Fr\\E[2;1H\\E[0;4mu\\E[3;1H\\E[0;1mb"},
    // Without bce a clear leaves the default background: blanks in colour are
    // written, the whole screen of black ones before.
    {"no erase in colour", "screen", Charset::Utf8, Colours::AsTheEntrySays, false, Title,
     {{3, 1, 0x1E, "AB"}, {1, 2, 0x10, "  "}}, "\\E[2;1H\\E[30;44m  "},
    // The bottom-right cell of a terminal that wraps at once (am without xenl).
    {"corner by inserting", "ansi", Charset::Utf8, Colours::AsTheEntrySays, false, {},
     {{78, 25, 0x07, "xyz"}}, "\\E[25;78Hxz\\E[D\\E[1@y"},
    {"corner left alone without insert", "pcansi", Charset::Utf8, Colours::AsTheEntrySays, false, {},
     {{78, 25, 0x07, "xyz"}}, "\\E[25;78Hxy"},
    {"a terminal that wraps later writes the corner", "vt100", Charset::Utf8, Colours::AsTheEntrySays, false,
     {}, {{78, 25, 0x07, "xyz"}}, "\\E[25;78Hxyz"},
};

class WriterBytes : public ::testing::TestWithParam<Case> {};

TEST_P(WriterBytes, AreExactly) {
    const Case& c = GetParam();
    Start(c.Term, c.Set, c.Colour);
    if (!c.FromBlank) Present(c.Before);
    EXPECT_EQ(Visible(Present(c.After)), c.Bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, WriterBytes, ::testing::ValuesIn(Cases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.Name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The cursor's shape: the entry's own strings, the built-in ones where it has
// none, and no reset at all where the program never changed it.
struct ShapeCase {
    const char* Term;
    CursorShape Shape;
    const char* Shown;     // how the frame ends: the cursor moved, shown and shaped
    const char* AtTheEnd;  // what the end sends
};

const ShapeCase ShapeCases[] = {
    {"xterm-256color", CursorShape::Insert, "\\E[5;10H\\E[?12l\\E[?25h\\E[4 q", "\\E(B\\E[m\\E[39;49m\\E[2 q"},
    {"xterm-256color", CursorShape::Overwrite, "\\E[5;10H\\E[?12l\\E[?25h\\E[2 q", "\\E(B\\E[m\\E[39;49m\\E[2 q"},
    {"xterm-256color", CursorShape::Normal, "\\E[5;10H\\E[?12l\\E[?25h", "\\E(B\\E[m\\E[39;49m"},
    {"rxvt-unicode-256color", CursorShape::Insert, "\\E[5;10H\\E[?12l\\E[?25h\\E[4 q", "\\E[m\\E(B\\E[39;49m\\E[2 q"},
    {"screen", CursorShape::Insert, "\\E[5;10H\\E[34h\\E[?25h\\E[4 q", "\\E[m\\x0F\\E[39;49m\\E[0 q"},
    {"linux", CursorShape::Overwrite, "\\E[5;10H\\E[?25h\\E[?0c\\E[?8c", "\\E[m\\x0F\\E[39;49m\\E[?0c"},
    {"vt100", CursorShape::Insert, "\\E[5;10H", ""},
    // mlterm honours DECSCUSR, though neither of its entries says so.
    {"mlterm", CursorShape::Insert, "\\E[5;10H\\E[?25h\\E[4 q", "\\E[m\\E(B\\E[39;49m\\E[2 q"},
    {"mlterm-256color", CursorShape::Overwrite, "\\E[5;10H\\E[?25h\\E[2 q", "\\E[m\\E(B\\E[39;49m\\E[2 q"},
};

class CursorShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CursorShapes, AreTheEntrysOwnAndResetOnlyWhereChanged) {
    const ShapeCase& c = GetParam();
    Start(c.Term, Charset::Utf8);
    Present({});
    EXPECT_EQ(Visible(Present({}, c.Shape, 10, 5)), c.Shown);
    Sent.clear();
    WriterRestore();
    EXPECT_EQ(Visible(Sent), c.AtTheEnd);
}

INSTANTIATE_TEST_SUITE_P(Table, CursorShapes, ::testing::ValuesIn(ShapeCases));

// Screen readers follow the cursor even where it is hidden: it rests where
// the frame says, and stays hidden.
TEST(WriterBytes, AHiddenCursorRestsWhereTheFrameSaysWithoutShowing) {
    Start("xterm-256color", Charset::Utf8);
    Present(Title);
    EXPECT_EQ(Visible(Present(Title, CursorShape::Hidden, 7, 11)), "\\E[11;7H");
    EXPECT_EQ(Visible(Present(Title, CursorShape::Hidden, 7, 11)), "");  // already there
    EXPECT_EQ(Visible(Present({{3, 1, 0x1E, "AC"}}, CursorShape::Hidden, 7, 11)), "\\E[1;4HC\\E[11;7H");
}

TEST(WriterBytes, AFrameLargerThanTheBufferArrivesWhole) {
    Start("xterm-256color", Charset::Utf8);
    Present({});
    Picture every;  // each cell in another colour: more than the writer holds at once (16 KB)
    char x[2] = "x";
    for (int row = 1; row <= ScreenRows; ++row)
        for (int column = 1; column <= ScreenCols; ++column)
            every.push_back({column, row, static_cast<uint8_t>(((row * ScreenCols + column) % 15) + 1), x});
    std::string sent = Present(every);
    EXPECT_GT(sent.size(), 16384u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 'x'), ScreenRows * ScreenCols);
}

// The bell goes out without its delay, whatever the entry pads it with.
struct BellCase {
    const char* Term;
    const char* Bytes;
};

const BellCase BellCases[] = {
    {"xterm-256color", "\\x07"},
    {"apple-ae", "\\x07"},            // bel=\007$<500/>
    {"tvi912b-vb-unk", "\\EK\\EK"},  // a visible bell: bel=\EK$<100>\EK
};

class Bell : public ::testing::TestWithParam<BellCase> {};

TEST_P(Bell, GoesWithoutItsDelay) {
    const BellCase& c = GetParam();
    Start(c.Term, Charset::Utf8);
    WriterBell();
    EXPECT_EQ(Visible(Sent), c.Bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, Bell, ::testing::ValuesIn(BellCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.Term; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Every capability string the program sends passes the same strip.
TEST(WriterSend, StripsEveryDelay) {
    const std::pair<const char*, const char*> cases[] = {
        {"\033[?1049h", "\\E[?1049h"},
        {"\033[?1049h$<5>", "\\E[?1049h"},
        {"a$<5>b$<2.5*/>c", "abc"},
        {"$<100>", ""},
        {"x$<5", "x"},  // a delay that never closes does not reach the screen either
        {"x$<", "x"},
        {"x$y<z>", "x$y<z>"},
    };
    Start("xterm-256color", Charset::Utf8);
    for (auto [capability, bytes] : cases) {
        Sent.clear();
        WriterSend(capability);
        WriterFlush();
        EXPECT_EQ(Visible(Sent), bytes) << capability;
    }
}

// The pictures of code page 437 that the VT100 line-drawing set draws, by
// the glyph the user sees, and the key of `acsc` each takes; every other code
// has none and is drawn in ASCII.
TEST(AcsFor, MapsCodePage437ToTheVt100LineDrawingKeys) {
    const std::pair<char32_t, char> drawn[] = {
        {U'─', 'q'}, {U'│', 'x'}, {U'┌', 'l'}, {U'┐', 'k'}, {U'└', 'm'}, {U'┘', 'j'},
        {U'┼', 'n'}, {U'├', 't'}, {U'┤', 'u'}, {U'┴', 'v'}, {U'┬', 'w'},
        {U'█', '0'}, {U'▒', 'a'}, {U'■', '~'},
        {U'▲', '-'}, {U'▼', '.'}, {U'►', '+'}, {U'◄', ','},
        {U'°', 'f'}, {U'±', 'g'}, {U'≤', 'y'}, {U'≥', 'z'}, {U'π', '{'}, {U'£', '}'},
    };
    char expected[256] = {};
    for (auto [glyph, key] : drawn) {
        int code = UnicodeToCp437(glyph);
        ASSERT_GT(code, 0) << static_cast<uint32_t>(glyph);
        expected[code] = key;
    }
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(AcsFor(static_cast<uint8_t>(code)), expected[code]) << code;
}

}  // namespace
