/*
 * Checks three helpers that judge the terminal's character set. LocaleNameSaysUtf8 reads a locale
 * name, CharsetHasC1Controls reads a codeset name, and CharsetLocaleName picks the locale name
 * from the environment. The last test sets and unsets LC_ALL, LC_CTYPE and LANG for the whole
 * process and leaves all three unset when it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/charset.h"

namespace {

struct NameCase {
    const char* Name;
    bool Utf8;
};

class LocaleNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(LocaleNameTest, OnlyANameWithUtf8AsItsCharacterSetSaysUtf8) {
    EXPECT_EQ(LocaleNameSaysUtf8(GetParam().Name), GetParam().Utf8) << GetParam().Name;
}

// True only where the part after the dot, up to an optional @ modifier, spells UTF-8 in any case
// with an optional - or _. UTF-16, UTF-80, a bare UTF, a dot inside a path, and an @ straight
// after the dot are all false.
INSTANTIATE_TEST_SUITE_P(Names, LocaleNameTest, ::testing::Values(
    NameCase{"C.UTF-8", true}, NameCase{"C.utf8", true}, NameCase{"en_US.UTF-8", true},
    NameCase{"de_DE.utf-8@euro", true}, NameCase{"sr_RS.UTF8@latin", true}, NameCase{"en_US.Utf_8", true},
    NameCase{"", false}, NameCase{"C", false}, NameCase{"POSIX", false}, NameCase{"en_US", false},
    NameCase{"en_US.ISO-8859-1", false}, NameCase{"de_DE@euro", false}, NameCase{"en_US.UTF-16", false},
    NameCase{"en_US.UTF-80", false}, NameCase{"en_US.UTF", false}, NameCase{"ja_JP.eucJP", false},
    NameCase{"./my.UTF-8", false}, NameCase{"en_US.@UTF-8", false}));

// Where the bytes 0x80-0x9F are the 8-bit controls, by the codeset the C library names.
TEST(CharsetHasC1Controls, AsciiAndIso8859HaveThemLettersAndUtf8DoNot) {
    struct Row {
        const char* Codeset;
        bool C1;
    };
    // ASCII names and numbered ISO-8859 names count as having the controls. A bare ISO-8859,
    // UTF-8, other 8-bit sets, the empty string and null do not.
    const Row rows[] = {
        {"ANSI_X3.4-1968", true}, {"ISO-8859-1", true}, {"ISO-8859-15", true}, {"iso8859-5", true},
        {"US-ASCII", true},       {"UTF-8", false},     {"CP1251", false},     {"KOI8-R", false},
        {"ISO-8859", false},      {"", false},          {nullptr, false},
    };
    for (const Row& r : rows) EXPECT_EQ(CharsetHasC1Controls(r.Codeset), r.C1) << (r.Codeset ? r.Codeset : "null");
}

// The variables in the order the C library reads them for the character set.
TEST(CharsetLocaleName, LcAllThenLcCtypeThenLang) {
    struct Row {
        const char *All, *Ctype, *Lang, *Expected;
    };
    // The first non-empty value of LC_ALL, LC_CTYPE and LANG wins, and an empty LC_ALL is passed
    // over. When all three are empty or unset, the result is an empty string, not null.
    const Row rows[] = {
        {"C", "C.UTF-8", "C.UTF-8", "C"},
        {"", "C.UTF-8", "C", "C.UTF-8"},
        {nullptr, nullptr, "en_US.UTF-8", "en_US.UTF-8"},
        {nullptr, "", "", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Row& r : rows) {
        const char* values[] = {r.All, r.Ctype, r.Lang};
        const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        for (int i = 0; i < 3; ++i) {
            // Each row sets or unsets every variable, so no value from the previous row leaks in.
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(std::string(CharsetLocaleName()), r.Expected);
    }
    // Unset afterwards, so later tests in this process do not see the last row's values.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LANG");
}

}  // namespace
