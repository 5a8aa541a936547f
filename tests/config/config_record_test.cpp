/*
 * Checks the global Config record's setters and its fixed header text. Each fixture test starts
 * from a zeroed or patterned record, calls OptionDefaults, ApplyColourSet or SetSignature, and
 * reads the fields back, so a test shows both what a call writes and what it leaves alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "config/config_record.h"

namespace {

// Snapshot of the six colour attributes, in the order the first test checks them.
struct Slots {
    uint8_t Frame, Selected, Unselected, StatusText, StatusBox, Background;
};

Slots CurrentSlots() {
    return {Config.FrameAttr, Config.SelectedAttr, Config.UnselectedAttr,
            Config.StatusTextAttr, Config.StatusBoxAttr, Config.BackgroundAttr};
}

class ConfigRecordTest : public ::testing::Test {
protected:
    // Zeroing first means a field that no call writes reads 0, as Signature[0] does in the first
    // test.
    void SetUp() override { std::memset(&Config, 0, sizeof Config); }
};

TEST_F(ConfigRecordTest, ColourDefaultsFillTheSixSlotsInMenuOrder) {
    OptionDefaults(0);
    ApplyColourSet(ColourDefaults);
    Slots s = CurrentSlots();
    EXPECT_EQ(s.Frame, 27);
    EXPECT_EQ(s.Selected, 30);
    EXPECT_EQ(s.Unselected, 23);
    EXPECT_EQ(s.StatusText, 12);
    EXPECT_EQ(s.StatusBox, 14);
    EXPECT_EQ(s.Background, 9);
    EXPECT_EQ(Config.SeparatorChar, 254);
    EXPECT_EQ(Config.StartMode, 'F');
    EXPECT_EQ(Config.QwkStyle, 0);
    EXPECT_EQ(Config.CustomSignature, 0);
    EXPECT_EQ(Config.Signature[0], 0);
}

TEST_F(ConfigRecordTest, MonoDefaultsDifferFromColourInTheSelectedSlotOnly) {
    ApplyColourSet(ColourDefaults);
    // A copy of the whole record. The loop below compares it byte by byte over ConfigSize, so any
    // other byte the mono set wrote would push the count above one.
    ConfigRecord before = Config;
    ApplyColourSet(MonoDefaults);
    int changed = 0;
    for (size_t i = 0; i < ConfigSize; ++i)
        changed += reinterpret_cast<uint8_t*>(&before)[i] != reinterpret_cast<uint8_t*>(&Config)[i];
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Config.SelectedAttr, 16);
}

TEST_F(ConfigRecordTest, OptionDefaultsLeaveHeaderReservedAndColoursAlone) {
    // Filling with 0xAB rather than zero tells a byte OptionDefaults skipped apart from one it
    // wrote as 0.
    std::memset(&Config, 0xAB, sizeof Config);
    OptionDefaults(1);
    EXPECT_EQ(Config.QwkStyle, 1);
    EXPECT_EQ(Config.Header[0], 0xAB);
    EXPECT_EQ(Config.Reserved[63], 0xAB);
    EXPECT_EQ(Config.FrameAttr, 0xAB);
}

TEST_F(ConfigRecordTest, SignatureIsCutToThirteenAndABogusLengthIsClamped) {
    // Seventeen letters go in and the first thirteen come back, so the text after the length byte
    // holds at most 13 characters.
    SetSignature("abcdefghijklmnopq");
    EXPECT_EQ(SignatureText(), "abcdefghijklm");
    Config.Signature[0] = 200;  // as a foreign file might hold
    // A stored length of 200 still yields only 13 characters.
    EXPECT_EQ(SignatureText().size(), 13u);
}

TEST(HeaderText, IsBackspaceThirtyEightCharactersAndEndOfFile) {
    // One backspace, a 38-character title and an end-of-file byte make 40. ASSERT stops the test
    // before substr could meet a shorter string.
    ASSERT_EQ(HeaderText.size(), 40u);
    EXPECT_EQ(HeaderText.front(), '\x08');
    EXPECT_EQ(HeaderText.substr(1, 38), "Quorvelladine 2.00 Configuration File.");
    EXPECT_EQ(HeaderText.back(), '\x1A');
}

}  // namespace
