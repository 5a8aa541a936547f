// Which parametrized strings of a terminal description may be filled in with
// numbers. The library takes a parameter that the string pops as a string for
// a pointer and crashes on it; a description is the user's to write
// (TERMINFO), so each string is checked before it is used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "terminal/terminfo.h"

namespace {

struct ParamCase {
    const char* What;
    const char* Capability;
    const char* Filled;  // with the parameters 3 and 4; null where the string is unusable
};

const ParamCase ParamCases[] = {
    // Strings of real descriptions.
    {"xterm's cup", "\033[%i%p1%d;%p2%dH", "\033[4;5H"},
    {"xterm-256color's setaf", "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", "\033[33m"},
    {"vt52's cup: character constants", "\033Y%p1%' '%+%c%p2%' '%+%c", "\033Y#$"},
    {"a variable set and read", "%p1%Pa%p2%Pb%gb%ga%d%d", "34"},
    {"width and flags on a number", "%p1%03d|%p2%:-3d|%p1% d|%p2%#x", "003|4  | 3|0x4"},
    {"a literal percent sign", "%%s%p1%d", "%s3"},
    // Without ':' a '-' is a subtraction, so the 's' after it is text.
    {"%- then text", "%p1%p2%-3s%d", "3s-1"},
    // Anything that pops a string.
    {"%s", "\033[38;5;%p1%sm", nullptr},
    {"%s with a width", "%p1%5s", nullptr},
    {"%s with a flag and a width", "%p1%:-3s", nullptr},
    {"%s with a precision", "%p1%.2s", nullptr},
    {"%s with '#'", "%p1%#s", nullptr},
    {"%s with a space", "%p1% s", nullptr},
    {"%s of a constant", "%{5}%s", nullptr},
    {"%s without a parameter", "\033[%s q", nullptr},
    {"%s in a branch never taken", "%?%{0}%t%p1%s%;%p1%d", nullptr},
    {"%l", "%p1%l%d", nullptr},
    {"%l with a width", "%p1%5l%d", nullptr},
    // Strings the library would read past their end, or the check out of step with it.
    {"a lone % at the end", "\033[%p1%d%", nullptr},
    {"a format at the end", "\033[%p1%5", nullptr},
    {"%p without a number", "%p%s", nullptr},
    {"%p0", "%p0%d", nullptr},
    {"a variable without a name", "%P%%s", nullptr},
    {"an unclosed character constant", "%'a", nullptr},
    {"a character constant without its quote", "%'a%s", nullptr},
    {"an unclosed number", "%{12%s", nullptr},
};

class Parameters : public ::testing::TestWithParam<ParamCase> {
protected:
    static void SetUpTestSuite() {
        int devNull = open("/dev/null", O_WRONLY);
        ASSERT_EQ(LoadTerminfo("xterm-256color", devNull), TerminfoLoad::Loaded);
        close(devNull);
    }
};

TEST_P(Parameters, AreNumbersOrTheStringIsNotUsed) {
    const ParamCase& c = GetParam();
    EXPECT_EQ(ParametersAreNumbers(c.Capability), c.Filled != nullptr);
    // An unusable string never reaches the library, where it would crash.
    const char* filled = TerminfoParam(c.Capability, 3, 4);
    if (c.Filled) {
        ASSERT_NE(filled, nullptr);
        EXPECT_EQ(std::string(filled), c.Filled);
    } else {
        EXPECT_EQ(filled, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Parameters, ::testing::ValuesIn(ParamCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.What; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(Parameters, ANullCapabilityIsNotUsable) {
    EXPECT_FALSE(ParametersAreNumbers(nullptr));
    EXPECT_EQ(TerminfoParam(nullptr, 1), nullptr);
}

}  // namespace
