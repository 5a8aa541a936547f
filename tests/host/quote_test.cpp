#include "host/quote.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

NameCharset Utf8Set() {
    NameCharset set;
    set.Utf8 = true;
    return set;
}

// The C locale: nothing above 0x7F is a character.
NameCharset CSet() { return NameCharset{}; }

// A single-byte set such as ISO-8859-1: 0xA0-0xFF are characters.
NameCharset Latin1Set() {
    NameCharset set;
    for (int b = 0xA0; b <= 0xFF; ++b) set.HighValid[b - 0x80] = true;
    return set;
}

std::string Quoted(const std::string& name, const NameCharset& set) {
    char out[512];
    size_t n = QuoteName(name, set, out, sizeof out);
    EXPECT_EQ(n, std::string(out).size()) << name;
    return out;
}

struct QuoteCase {
    const char* What;
    std::string Name;
    NameCharset (*Set)();
    std::string Shown;
};

class QuoteTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, NothingFromTheNameCommandsTheTerminal) {
    const QuoteCase& c = GetParam();
    EXPECT_EQ(Quoted(c.Name, c.Set()), c.Shown) << c.What;
}

// The probe's directory: a title, a clipboard write, a colour, a forged line
// and two bytes that are no UTF-8.
const std::string Hostile =
    "/tmp/inj\x1b]0;TITLE\x07\x1b]52;c;cXdu\x07\x1b[31mRED\r\nqvconfig: saved OK\xff\xfe/QV.CFG";
const std::string HostileShown =
    "\"/tmp/inj\\033]0;TITLE\\a\\033]52;c;cXdu\\a\\033[31mRED\\r\\nqvconfig: saved OK\\377\\376/QV.CFG\"";

INSTANTIATE_TEST_SUITE_P(Names, QuoteTest, ::testing::Values(
    QuoteCase{"a plain path", "/opt/qv/QV.CFG", Utf8Set, "/opt/qv/QV.CFG"},
    QuoteCase{"a plain path, C locale", "/opt/qv/QV.CFG", CSet, "/opt/qv/QV.CFG"},
    QuoteCase{"nothing", "", Utf8Set, ""},
    QuoteCase{"spaces and a quote mark of its own", "my dir/it's", Utf8Set, "my dir/it's"},
    // C0: C's letters where it has them, octal otherwise.
    QuoteCase{"a title", "zz\x1b]0;T\x07", Utf8Set, "\"zz\\033]0;T\\a\""},
    QuoteCase{"the lettered controls", "\a\b\t\n\v\f\r", Utf8Set, "\"\\a\\b\\t\\n\\v\\f\\r\""},
    QuoteCase{"NUL-less other C0", std::string("\x01\x1f", 2), Utf8Set, "\"\\001\\037\""},
    QuoteCase{"DEL", "a\x7f", Utf8Set, "\"a\\177\""},
    QuoteCase{"DEL, C locale", "a\x7f", CSet, "\"a\\177\""},
    // C1: as UTF-8 in a UTF-8 locale, as bytes elsewhere.
    QuoteCase{"C1 as UTF-8 (CSI)", "\xc2\x9b" "31m", Utf8Set, "\"\\302\\23331m\""},
    QuoteCase{"C1 as UTF-8, first and last", "\xc2\x80\xc2\x9f", Utf8Set, "\"\\302\\200\\302\\237\""},
    QuoteCase{"a raw C1 byte is no UTF-8", "\x9b" "31m", Utf8Set, "\"\\23331m\""},
    QuoteCase{"a raw C1 byte, single-byte set", "\x9b" "31m", Latin1Set, "\"\\23331m\""},
    QuoteCase{"a raw C1 byte, C locale", "\x9d" "0;T", CSet, "\"\\2350;T\""},
    // Bytes the character set does not define.
    QuoteCase{"invalid UTF-8", "a\xff\xfe", Utf8Set, "\"a\\377\\376\""},
    QuoteCase{"a stray continuation byte", "a\xbf", Utf8Set, "\"a\\277\""},
    QuoteCase{"an overlong slash", "\xc0\xaf", Utf8Set, "\"\\300\\257\""},
    QuoteCase{"an overlong three-byte form", "\xe0\x80\xaf", Utf8Set, "\"\\340\\200\\257\""},
    QuoteCase{"a surrogate", "\xed\xa0\x80", Utf8Set, "\"\\355\\240\\200\""},
    QuoteCase{"past U+10FFFF", "\xf4\x90\x80\x80", Utf8Set, "\"\\364\\220\\200\\200\""},
    QuoteCase{"a sequence cut short", "x\xe2\x82", Utf8Set, "\"x\\342\\202\""},
    QuoteCase{"Latin-1 in a UTF-8 locale", "M\xfcller", Utf8Set, "\"M\\374ller\""},
    QuoteCase{"the probe's directory", Hostile, Utf8Set, HostileShown},
    QuoteCase{"the probe's directory, C locale", Hostile, CSet, HostileShown},
    // The two characters the quotes themselves use.
    QuoteCase{"a double quote", "a\"b", Utf8Set, "\"a\\\"b\""},
    QuoteCase{"a backslash", "qv\\edit", Utf8Set, "\"qv\\\\edit\""},
    QuoteCase{"both beside an escape", "\"\\\x1b", Utf8Set, "\"\\\"\\\\\\033\""},
    // Characters of the set stay as they are.
    QuoteCase{"Müller in UTF-8", "/home/M\xc3\xbcller/QV.CFG", Utf8Set, "/home/M\xc3\xbcller/QV.CFG"},
    QuoteCase{"the first character after C1", "\xc2\xa0", Utf8Set, "\xc2\xa0"},
    QuoteCase{"three and four bytes", "\xe6\x97\xa5\xf0\x9f\x98\x80", Utf8Set, "\xe6\x97\xa5\xf0\x9f\x98\x80"},
    QuoteCase{"the last code point", "\xf4\x8f\xbf\xbf", Utf8Set, "\xf4\x8f\xbf\xbf"},
    QuoteCase{"Müller in Latin-1", "M\xfcller", Latin1Set, "M\xfcller"},
    QuoteCase{"a byte the set leaves out", "\xa5", [] {
        NameCharset set = Latin1Set();
        set.HighValid[0xA5 - 0x80] = false;
        return set;
    }, "\"\\245\""},
    // The C locale knows no byte above 0x7F.
    QuoteCase{"Müller in the C locale", "M\xc3\xbcller", CSet, "\"M\\303\\274ller\""},
    QuoteCase{"Latin-1 in the C locale", "\xa0\xfc\xff", CSet, "\"\\240\\374\\377\""}));

// A buffer too small takes whole escapes only; the length tells what was needed.
TEST(QuoteName, ACutTextEndsAtAWholeEscape) {
    char out[5];
    EXPECT_EQ(QuoteName("a\x1b" "b", Utf8Set(), out, sizeof out), 8u);
    EXPECT_STREQ(out, "\"a");
    char one[1];
    EXPECT_EQ(QuoteName("abc", Utf8Set(), one, sizeof one), 3u);
    EXPECT_STREQ(one, "");
}

TEST(QuoteName, AnEscapedNameTakesAtMostFourBytesEachAndTheQuotes) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    char out[4 * 255 + 3];
    for (NameCharset set : {Utf8Set(), CSet(), Latin1Set()}) {
        size_t n = QuoteName(all, set, out, sizeof out);
        EXPECT_LE(n, 4 * all.size() + 2);
        EXPECT_EQ(n, std::string(out).size());
        for (size_t i = 0; i < n; ++i) {
            auto c = static_cast<unsigned char>(out[i]);
            EXPECT_FALSE(c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0 && !set.Utf8)) << i;
        }
    }
}

// The locale's set: a UTF-8 name is taken at its word; the C locale defines
// no byte above 0x7F.
TEST(CharsetOfLocale, FollowsTheLocaleTheEnvironmentNames) {
    const char* saved = std::getenv("LC_ALL");
    std::string keep = saved ? saved : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_TRUE(CharsetOfLocale().Utf8);
    for (const char* name : {"C", "POSIX"}) {
        setenv("LC_ALL", name, 1);
        NameCharset set = CharsetOfLocale();
        EXPECT_FALSE(set.Utf8) << name;
        for (bool valid : set.HighValid) EXPECT_FALSE(valid) << name;
    }
    if (saved) {
        setenv("LC_ALL", keep.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

}  // namespace
