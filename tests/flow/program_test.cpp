/*
 * Runs StartUp for both a colour and a monochrome scripted display. It checks that StartUp picked
 * the matching default colour set, pointed ConfigPath at QV.CFG in the test program's own
 * directory, and left a screen of spaces in attribute 7.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "config/config_file.h"
#include "config/config_record.h"
#include "flow/program.h"
#include "pc/video.h"
#include "scripted_kit.h"

namespace {

class StartUpTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ResetKit();
        std::memset(&Config, 0, sizeof Config);
        std::memset(VideoBuffer, 0, sizeof VideoBuffer);
        // The parameter picks the display, and StartUp's MonoDisplay must match it.
        ScriptedMonoDisplay = GetParam();
        // No configuration file beside the test program.
        ASSERT_FALSE(std::filesystem::exists(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "QV.CFG"));
    }
};

TEST_P(StartUpTest, DefaultsForTheDisplayThenABlankTextScreen) {
    StartUp();
    bool mono = GetParam();
    EXPECT_EQ(MonoDisplay, mono ? 1 : 0);
    EXPECT_EQ(Config.SelectedAttr, mono ? 16 : 30);
    EXPECT_EQ(Config.FrameAttr, 27);
    EXPECT_EQ(Config.StartMode, 'F');
    EXPECT_EQ(Config.SeparatorChar, 254);
    // /proc/self/exe names the running program on Linux, so the expected path is QV.CFG in that
    // program's directory.
    std::string expected = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "QV.CFG").string();
    EXPECT_EQ(std::string(ConfigPath), expected);
    // ASSERT stops at the first wrong cell instead of failing once per cell.
    for (const Cell& c : VideoBuffer) {
        ASSERT_EQ(c.Char, ' ');
        ASSERT_EQ(c.Attr, 7);
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, StartUpTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Monochrome" : "Colour"; });

}  // namespace
