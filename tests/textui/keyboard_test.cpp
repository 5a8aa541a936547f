/*
 * Tests the keyboard routines against scripted key presses: upper-casing in code page 437, reading
 * one key code per call, and picking an answer from a set of allowed keys. Each test calls
 * ResetKit and scripts its own keys, so nothing carries over from an earlier test.
 */
#include <gtest/gtest.h>

#include "scripted_kit.h"
#include "textui/keyboard.h"

namespace {

// Codes with no capital map to themselves (128, 155); an accented small letter maps to its
// capital, or to the plain letter where code page 437 has none (131 to 'A').
TEST(UpCaseChar, FollowsCodePage437) {
    const std::pair<int, int> cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'{', '{'}, {128, 128}, {129, 154}, {130, 144},
        {131, 'A'}, {132, 142}, {133, 'A'}, {134, 143}, {135, 128}, {136, 'E'}, {137, 'E'},
        {138, 'E'}, {139, 'I'}, {140, 'I'}, {141, 'I'}, {142, 142}, {145, 146}, {147, 'O'},
        {148, 153}, {149, 'O'}, {150, 'U'}, {151, 'U'}, {152, 'Y'}, {155, 155}, {159, 159},
        {160, 'A'}, {161, 'I'}, {162, 'O'}, {163, 'U'}, {164, 165}, {165, 165}, {166, 'A'},
        {167, 'O'}, {168, 168}, {255, 255}, {0, 0},
    };
    for (auto [in, out] : cases) EXPECT_EQ(UpCaseChar(static_cast<uint8_t>(in)), out) << "code " << in;
}

TEST(ReadKeyCode, AnExtendedKeyIsOneCodeAndTheNextReadWaitsForANewKey) {
    ResetKit();
    ScriptKeys({Ext(72), Key('a'), Key(0)});
    ReadKeyCode();
    // The test expects the extended key with scan code 72 as 372, which is 300 plus the scan code.
    EXPECT_EQ(KeyCode, 372);
    ReadKeyCode();
    EXPECT_EQ(KeyCode, 'a');
    ReadKeyCode();
    EXPECT_EQ(KeyCode, 0);  // a zero character with no scan code behind it
}

struct AnswerCase {
    const char* Name;
    std::vector<ScriptKey> Keys;
    const char* Allowed;
    uint8_t Default;
    uint8_t Answer;
    size_t KeysUsed;
};

class ReadAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// The trailing '#' counts the keys ReadAnswer took: "OtherKeysIgnored" scripts 4 keys, and 4 + 1 -
// 4 leaves only '#'. Ignored keys must not beep.
TEST_P(ReadAnswerTest, TakesTheFirstAllowedKey) {
    const AnswerCase& c = GetParam();
    ResetKit();
    ScriptKeys({});
    for (const ScriptKey& k : c.Keys) ScriptAppend({k});
    ScriptAppend({Key('#')});  // a key after the answer stays unread
    EXPECT_EQ(ReadAnswer(c.Allowed, c.Default), c.Answer);
    EXPECT_EQ(ScriptRemaining(), c.Keys.size() + 1 - c.KeysUsed);
    EXPECT_EQ(BeepCount(), 0);
}

// Enter gives the default only where the default is nonzero. F9 (scan 67) answers C and Ins (scan
// 82) answers R, each only when that letter is allowed.
INSTANTIATE_TEST_SUITE_P(Answers, ReadAnswerTest, ::testing::Values(
    AnswerCase{"LowerCase", {Key('y')}, "YN", 'Y', 'Y', 1},
    AnswerCase{"AccentedLowerCase", {Key(152)}, "YN", 'Y', 'Y', 1},
    AnswerCase{"EnterGivesDefault", {Key(13)}, "YN", 'N', 'N', 1},
    AnswerCase{"EnterIgnoredWithoutDefault", {Key(13), Key('b')}, "AB", 0, 'B', 2},
    AnswerCase{"OtherKeysIgnored", {Key(27), Key('x'), Ext(72), Key('n')}, "YN", 'Y', 'N', 4},
    AnswerCase{"F9AnswersC", {Ext(67)}, "CB", 0, 'C', 1},
    AnswerCase{"InsAnswersR", {Ext(82)}, "FNR", 0, 'R', 1}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
