/*
 * Checks the configuration file code against real files in a scratch directory: where QV.CFG is
 * looked for, how a file's size picks the format read and how older formats are converted, which
 * non-regular files are refused, and how a save writes, keeps permissions and owners and sweeps
 * stale temporaries. It also maps host errors to DOS error numbers and checks the runtime error
 * exit and the version notice. Each ConfigFileTest starts from the default record and a reset kit,
 * so no test sees another's Config.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "config/config_file.h"
#include "config/config_messages.h"
#include "host/files.h"
#include "cannot_run.h"
#include "scripted_kit.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Copies the first ConfigSize bytes of the global Config, the image a save is expected to write,
// so files can be compared with it byte for byte.
std::vector<uint8_t> RecordBytes() {
    const auto* p = reinterpret_cast<const uint8_t*>(&Config);
    return {p, p + ConfigSize};
}

// A recognisable image of `size` bytes: byte i holds (i * 7 + 3) mod 256.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // Byte 0 holds 3, byte 1 holds 10, and byte 37 holds 262 mod 256, which is 6.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

void StartFromDefaults() {
    // Zeroing first leaves every byte the defaults do not set at zero, which
    // SaveWritesExactlyTheExpectedImage relies on.
    std::memset(&Config, 0, sizeof Config);
    OptionDefaults(0);
    ApplyColourSet(ColourDefaults);
}

std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Sorting makes a listing independent of the directory's order, so a list holding only
    // "QV.CFG" shows that a save left no temporary behind.
    std::sort(names.begin(), names.end());
    return names;
}

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartFromDefaults();
        ResetKit();
    }
    TempDir dir;
    // This must stay declared after dir: members are built in declaration order, and the path
    // comes from dir.
    std::string cfg = dir.File("QV.CFG");
};

// --- finding the file -------------------------------------------------------

struct PathCase {
    const char* Program;
    const char* Config;
};

class ConfigPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ConfigPathTest, ConfigFileLivesBesideTheProgram) {
    char path[ConfigPathCapacity];
    ConfigPathFor(GetParam().Program, path, sizeof path);
    EXPECT_STREQ(path, GetParam().Config);
}

// A path that begins with "/" is split only at its last "/", so "/opt/qv:edit" gives
// "/opt/QV.CFG". Other paths split after the last backslash or drive colon. A path with no
// separator, including the empty one, gives bare "QV.CFG".
INSTANTIATE_TEST_SUITE_P(Paths, ConfigPathTest, ::testing::Values(
    PathCase{"C:\\BBS\\TOOLS\\EDIT.EXE", "C:\\BBS\\TOOLS\\QV.CFG"},
    PathCase{"C:\\EDIT.EXE", "C:\\QV.CFG"},
    PathCase{"C:EDIT.EXE", "C:QV.CFG"},
    PathCase{"", "QV.CFG"},
    PathCase{"\\EDIT.EXE", "\\QV.CFG"},
    PathCase{"/opt/qv/qvconfig", "/opt/qv/QV.CFG"},
    PathCase{"/qvconfig", "/QV.CFG"},
    PathCase{"qvconfig", "QV.CFG"},
    PathCase{"/home/a:b/qv/qvconfig", "/home/a:b/qv/QV.CFG"},
    // On this system's own paths ":" and "\\" belong to names.
    PathCase{"/opt/qv:edit", "/opt/QV.CFG"},
    PathCase{"/opt/qv\\edit", "/opt/QV.CFG"},
    PathCase{"/opt/qv:/edit", "/opt/qv:/QV.CFG"},
    PathCase{"/opt/c:\\qv\\/edit", "/opt/c:\\qv\\/QV.CFG"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Gives the result of WithTrailingBackslash as a string, using a 64-byte buffer.
std::string WithTrailing(std::string_view text) {
    char out[64];
    WithTrailingBackslash(text, out, sizeof out);
    return out;
}

TEST(PathDirectory, KeepsTheRootOfADriveAndDropsOtherTrailingBackslashes) {
    // Only a drive root keeps its backslash. WithTrailingBackslash adds one back except after a
    // bare drive such as "C:".
    EXPECT_EQ(PathDirectory("C:\\EDIT.EXE"), "C:\\");
    EXPECT_EQ(PathDirectory("C:\\BBS\\EDIT.EXE"), "C:\\BBS");
    EXPECT_EQ(PathDirectory("C:EDIT.EXE"), "C:");
    EXPECT_EQ(PathDirectory("EDIT.EXE"), "");
    EXPECT_EQ(WithTrailing("C:"), "C:");
    EXPECT_EQ(WithTrailing("C:\\BBS"), "C:\\BBS\\");
}

TEST(ConfigPathFor, ALongerPathThanTheRoomIsCutNotOverrun) {
    char path[12];
    ConfigPathFor("/opt/qv/qvconfig", path, sizeof path);
    // "/opt/qv/QV.CFG" has 14 characters, so a 12-byte buffer keeps the first 11 and the
    // terminating zero. "/a/QV.CFG" has 9 characters and fits whole.
    EXPECT_STREQ(path, "/opt/qv/QV.");
    ConfigPathFor("/a/qvconfig", path, sizeof path);
    EXPECT_STREQ(path, "/a/QV.CFG");
}

// --- reading ---------------------------------------------------------------

TEST_F(ConfigFileTest, NoFileLeavesTheDefaultsWithoutANotice) {
    ConfigRecord before = Config;
    // The non-null start value shows that a missing file still resets the version to null.
    const char* version = "x";
    IoFault f = ReadConfigFile(cfg.c_str(), version);
    EXPECT_EQ(f.Number, 0);
    EXPECT_EQ(version, nullptr);
    EXPECT_EQ(std::memcmp(&before, &Config, ConfigSize), 0);
}

struct SizeCase {
    size_t Size;
    int Error;
    // Expected error number, and the version text the read reports.
    const char* Version;  // null: read as 2.00
};

class ConfigSizeTest : public ConfigFileTest, public ::testing::WithParamInterface<SizeCase> {};

// Files of 0 to 120 bytes fail with 100. A 121-byte file is read as 1.00 and a 122-byte one as
// 1.10. Files of 123 to 138 bytes fail again, and 139 or more are read in the current format. A
// file of 65657 bytes, which is 65536 plus 121, is read as 1.00.
TEST_P(ConfigSizeTest, TheFormatFollowsTheSizeModulo65536) {
    const SizeCase& c = GetParam();
    WriteBytes(cfg, Pattern(c.Size));
    const char* version = nullptr;
    IoFault f = ReadConfigFile(cfg.c_str(), version);
    EXPECT_EQ(f.Number, c.Error);
    if (c.Error != 0) return;
    if (c.Version) {
        EXPECT_STREQ(version, c.Version);
    } else {
        EXPECT_EQ(version, nullptr);
        std::vector<uint8_t> file = Pattern(c.Size);
        // A current-format file fills Config with its first ConfigSize bytes, so the 61 extra
        // bytes of a 200-byte file are ignored.
        file.resize(ConfigSize);
        EXPECT_EQ(RecordBytes(), file);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConfigSizeTest, ::testing::Values(
    SizeCase{0, 100, nullptr}, SizeCase{50, 100, nullptr}, SizeCase{120, 100, nullptr},
    SizeCase{121, 0, "1.00"}, SizeCase{122, 0, "1.10"}, SizeCase{123, 100, nullptr},
    SizeCase{138, 100, nullptr}, SizeCase{139, 0, nullptr}, SizeCase{200, 0, nullptr},
    SizeCase{65657, 0, "1.00"}),
    [](const auto& info) { return "Bytes" + std::to_string(info.param.Size); });

TEST_F(ConfigFileTest, Version100IsConvertedWithQwkStyleOnAndTheReservedBlockKept) {
    std::vector<uint8_t> old = Pattern(ConfigV100Size);
    const uint8_t colours[6] = {0x1F, 0x4E, 0x70, 0x0A, 0x0B, 0x01};
    // Bytes 115 to 120 of a 1.00 file hold six colours, which are expected to land at FrameAttr
    // and the five fields after it.
    std::copy(colours, colours + 6, old.begin() + 115);
    WriteBytes(cfg, old);
    // Planting a length shows that the conversion clears the signature rather than leaving the
    // earlier value.
    Config.Signature[0] = 5;

    const char* version = nullptr;
    ASSERT_EQ(ReadConfigFile(cfg.c_str(), version).Number, 0);
    EXPECT_STREQ(version, "1.00");
    // Bytes 0 to 50 go to Header and 51 to 114 to Reserved unchanged; the fields the old file
    // lacks get the values checked below.
    EXPECT_EQ(std::memcmp(Config.Header, old.data(), 51), 0);
    EXPECT_EQ(std::memcmp(Config.Reserved, old.data() + 51, 64), 0);
    EXPECT_EQ(std::memcmp(&Config.FrameAttr, colours, 6), 0);
    EXPECT_EQ(Config.QwkStyle, 1);
    EXPECT_EQ(Config.SeparatorChar, 254);
    EXPECT_EQ(Config.StartMode, 'F');
    EXPECT_EQ(Config.Signature[0], 0);
    EXPECT_EQ(Config.CustomSignature, 0);
}

class StyleFlagTest : public ConfigFileTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(StyleFlagTest, Version110StyleFlagZeroMeansQwkStyle) {
    std::vector<uint8_t> old = Pattern(ConfigV110Size);
    // In a 1.10 file, byte 121 is the style flag: 0 turns QwkStyle on, and any other value, 1 or
    // 200 here, turns it off. Byte 120 becomes BackgroundAttr.
    old[121] = static_cast<uint8_t>(GetParam().first);
    WriteBytes(cfg, old);
    const char* version = nullptr;
    ASSERT_EQ(ReadConfigFile(cfg.c_str(), version).Number, 0);
    EXPECT_STREQ(version, "1.10");
    EXPECT_EQ(Config.QwkStyle, GetParam().second);
    EXPECT_EQ(std::memcmp(Config.Reserved, old.data() + 51, 64), 0);
    EXPECT_EQ(Config.BackgroundAttr, old[120]);
}

INSTANTIATE_TEST_SUITE_P(Flags, StyleFlagTest, ::testing::Values(std::pair{0, 1}, std::pair{1, 0}, std::pair{200, 0}),
                         [](const auto& info) { return "Flag" + std::to_string(info.param.first); });

TEST_F(ConfigFileTest, OddValuesOfA200FileAreWrittenBackUnchangedButForTheHeader) {
    std::vector<uint8_t> original = Pattern(ConfigSize);
    // A length byte of 13 followed by 13 characters, a header of another program that a save must
    // replace.
    const char* foreign = "\x0DOther program";
    std::memcpy(original.data(), foreign, 14);
    original[136] = 88;   // StartMode
    original[129] = 143;  // FrameAttr with the blink bit
    original[115] = 200;  // a signature length beyond its field
    WriteBytes(cfg, original);

    const char* version = nullptr;
    ASSERT_EQ(ReadConfigFile(cfg.c_str(), version).Number, 0);
    EXPECT_EQ(Config.StartMode, 88);
    EXPECT_EQ(Config.FrameAttr, 143);
    ASSERT_EQ(WriteConfigFile(cfg.c_str()).Number, 0);

    std::vector<uint8_t> saved = ReadBytes(cfg);
    ASSERT_EQ(saved.size(), ConfigSize);
    // Only bytes 0 to 40 change, to our header of length 40; out-of-range values further on are
    // written back as read.
    EXPECT_EQ(saved[0], 40);
    EXPECT_EQ(std::string(saved.begin() + 1, saved.begin() + 41), std::string(HeaderText));
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 41, saved.end()),
              std::vector<uint8_t>(original.begin() + 41, original.end()));
}

TEST_F(ConfigFileTest, AReadOnlyFileEndsStartUpWithError5) {
    WriteBytes(cfg, Pattern(ConfigSize));
    // A read-only configuration is refused as it is read, with error 5.
    chmod(cfg.c_str(), 0444);
    const char* version = nullptr;
    EXPECT_EQ(ReadConfigFile(cfg.c_str(), version).Number, 5);
}

TEST_F(ConfigFileTest, ADirectoryNamedLikeTheFileCountsAsNoFile) {
    // A directory is treated like a missing file when reading, yet a save over it fails with 5.
    fs::create_directory(cfg);
    const char* version = nullptr;
    EXPECT_EQ(ReadConfigFile(cfg.c_str(), version).Number, 0);
}

// Anything else that is not a file ends the start with error 5, before the
// editor opens, instead of losing every edit at the save. A FIFO without a
// writer must not hang it.
struct SpecialCase {
    const char* Name;
    bool (*Make)(const std::string& path);
};

// Each maker creates a non-regular entry at the path and reports whether it succeeded.
bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0666) == 0; }

bool MakeSocket(const std::string& path) {
    sockaddr_un address{};
    // sun_path needs room for a terminating zero, which the zeroed address already supplies after
    // the copied name.
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);  // the name stays
    return bound;
}

// Symbolic links to character devices, so the check must follow the link to see what the path
// really is.
template <const char* Device>
bool LinkTo(const std::string& path) { return symlink(Device, path.c_str()) == 0; }

constexpr char DevZero[] = "/dev/zero", DevUrandom[] = "/dev/urandom", DevFull[] = "/dev/full";

class SpecialFileTest : public ConfigFileTest, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialFileTest, EndsTheStartWithError5) {
    ASSERT_TRUE(GetParam().Make(cfg));
    ConfigRecord before = Config;
    const char* version = nullptr;
    IoFault f = ReadConfigFile(cfg.c_str(), version);
    EXPECT_EQ(f.Number, 5);
    // The same location as the read-only refusal, with Config left byte for byte as it was.
    EXPECT_EQ(f.Location, 0x00C4);
    EXPECT_STREQ(FaultReason(f).Text, "is not a regular file");
    EXPECT_EQ(std::memcmp(&before, &Config, ConfigSize), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFileTest, ::testing::Values(
    SpecialCase{"Fifo", MakeFifo}, SpecialCase{"Socket", MakeSocket},
    SpecialCase{"LinkToDevZero", LinkTo<DevZero>}, SpecialCase{"LinkToDevUrandom", LinkTo<DevUrandom>},
    SpecialCase{"LinkToDevFull", LinkTo<DevFull>}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- saving ----------------------------------------------------------------

TEST_F(ConfigFileTest, SaveWritesExactlyTheExpectedImage) {
    SetSignature("Sysop");
    Config.CustomSignature = 1;
    std::vector<uint8_t> expected(ConfigSize, 0);
    // The record is the 40-byte header, then the signature length at 115 followed by its
    // characters from 116. Then come the default colours from 129, 254 at 135, 'F' at 136 as
    // StartMode, 0 at 137 and CustomSignature at 138.
    expected[0] = 40;
    expected[1] = 8;
    const char* id = "Quorvelladine 2.00 Configuration File.";
    std::memcpy(expected.data() + 2, id, 38);
    expected[40] = 26;
    expected[115] = 5;
    std::memcpy(expected.data() + 116, "Sysop", 5);
    const uint8_t tail[10] = {27, 30, 23, 12, 14, 9, 254, 'F', 0, 1};
    std::memcpy(expected.data() + 129, tail, 10);

    ASSERT_EQ(WriteConfigFile(cfg.c_str()).Number, 0);
    EXPECT_EQ(ReadBytes(cfg), expected);
}

TEST_F(ConfigFileTest, SaveCutsALongerFileTo139BytesAndKeepsItsPermissions) {
    // A 500-byte file with mode 0640 must end at 139 bytes, still 0640, with no other file left in
    // the directory.
    WriteBytes(cfg, Pattern(500));
    chmod(cfg.c_str(), 0640);
    ASSERT_EQ(WriteConfigFile(cfg.c_str()).Number, 0);
    EXPECT_EQ(fs::file_size(cfg), ConfigSize);
    EXPECT_EQ(fs::status(cfg).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"QV.CFG"});
}

TEST_F(ConfigFileTest, SaveThroughASymlinkReplacesTheFileItPointsTo) {
    std::string real = dir.File("real.cfg");
    WriteBytes(real, Pattern(121));
    // The link holds a relative name; after the save it is still a link, and its 121-byte target
    // has become a whole record.
    fs::create_symlink("real.cfg", cfg);
    ASSERT_EQ(WriteConfigFile(cfg.c_str()).Number, 0);
    EXPECT_TRUE(fs::is_symlink(cfg));
    EXPECT_EQ(fs::file_size(real), ConfigSize);
}

TEST_F(ConfigFileTest, SaveOverADirectoryFailsWith5AndLeavesItAlone) {
    fs::create_directory(cfg);
    IoFault f = WriteConfigFile(cfg.c_str());
    // The directory stays and no temporary is left beside it.
    EXPECT_EQ(f.Number, 5);
    EXPECT_TRUE(fs::is_directory(cfg));
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"QV.CFG"});
}

TEST_F(ConfigFileTest, SaveOverAReadOnlyFileFailsWith5) {
    WriteBytes(cfg, Pattern(ConfigSize));
    chmod(cfg.c_str(), 0444);
    // The old contents must be left exactly as they were.
    EXPECT_EQ(WriteConfigFile(cfg.c_str()).Number, 5);
    EXPECT_EQ(ReadBytes(cfg), Pattern(ConfigSize));
}

// Runs a save as an unprivileged user in a child process; returns its error number.
int SaveAsNobody(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        // Groups, then the group id, then the user id: once the user id is dropped, the process
        // may no longer change its groups. Exit 250 marks a failed drop, apart from the error
        // numbers checked.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(250);
        _exit(WriteConfigFile(path.c_str()).Number);
    }
    int status = 0;
    // A child killed by a signal gives -1. Only the low 8 bits of an error number survive the exit
    // status, which is enough for 0 and 5.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct PermissionCase {
    const char* Name;
    mode_t DirMode;
    mode_t FileMode;
    int Error;  // 0: the file is rewritten in place
};

class SavePermissionTest : public ConfigFileTest, public ::testing::WithParamInterface<PermissionCase> {};

// A root-owned 0644 file in a world-writable directory gives 5 and stays as it was. A 0666 file in
// a directory the user cannot write is still saved in place.
TEST_P(SavePermissionTest, AnUnprivilegedUserSavesWhereverTheFileItselfIsWritable) {
    if (geteuid() != 0) QV_CANNOT_RUN("needs root to switch to an unprivileged user");
    WriteBytes(cfg, Pattern(500));
    chmod(cfg.c_str(), GetParam().FileMode);
    chmod(dir.Path().c_str(), GetParam().DirMode);
    EXPECT_EQ(SaveAsNobody(cfg), GetParam().Error);
    // The directory gets back its usual mode before the checks below read it.
    chmod(dir.Path().c_str(), 0700);
    if (GetParam().Error != 0) {
        EXPECT_EQ(ReadBytes(cfg), Pattern(500));
    } else {
        std::vector<uint8_t> saved = ReadBytes(cfg);
        ASSERT_EQ(saved.size(), ConfigSize);
        std::vector<uint8_t> record = RecordBytes();
        // Bytes from 41 on are compared; a save writes the header before them itself.
        EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 41, saved.end()),
                  std::vector<uint8_t>(record.begin() + 41, record.end()));
    }
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"QV.CFG"});
}

INSTANTIATE_TEST_SUITE_P(Permissions, SavePermissionTest, ::testing::Values(
    PermissionCase{"FileNotWritable", 0777, 0644, 5},
    PermissionCase{"DirectoryNotWritable", 0755, 0666, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// The save runs as root, yet the file must still belong to the user and group it had.
TEST_F(ConfigFileTest, ASaveAsRootKeepsTheOwnerOfTheFileItReplaces) {
    if (geteuid() != 0) QV_CANNOT_RUN("needs root to give a file away");
    WriteBytes(cfg, Pattern(ConfigSize));
    ASSERT_EQ(chown(cfg.c_str(), 65534, 65534), 0);
    ASSERT_EQ(WriteConfigFile(cfg.c_str()).Number, 0);
    struct stat st{};
    ASSERT_EQ(stat(cfg.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// Files named like a save's temporary, and whether a save sweeps them away.
struct LeftoverCase {
    const char* Name;
    const char* File;
    size_t Size;
    bool OurHeader;  // begins as every saved file does
    int AgeHours;
    bool Locked;  // by a save still running
    bool Removed;
};

class LeftoverTest : public ConfigFileTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverTest, OnlyAnHourOldUnlockedFileOfOursIsRemoved) {
    const LeftoverCase& c = GetParam();
    std::vector<uint8_t> bytes = Pattern(c.Size);
    if (c.OurHeader) {
        // A length byte and HeaderText, the start of every saved file.
        bytes[0] = static_cast<uint8_t>(HeaderText.size());
        std::copy(HeaderText.begin(), HeaderText.end(), bytes.begin() + 1);
    }
    std::string path = dir.File(c.File);
    WriteBytes(path, bytes);
    // Both access and change times are set one minute past the given hours, so "Young" is one
    // minute old and "Dead" is two hours and one minute old.
    timespec then[2] = {{time(nullptr) - c.AgeHours * 3600 - 60, 0}, {time(nullptr) - c.AgeHours * 3600 - 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), then, 0), 0);
    // The file is held open even when unlocked, which shows that an open file alone does not stop
    // removal; only the exclusive flock does.
    int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    if (c.Locked) {
        ASSERT_EQ(flock(held, LOCK_EX), 0);
    }

    ASSERT_EQ(WriteConfigFile(cfg.c_str()).Number, 0);
    close(held);
    std::vector<std::string> expected{"QV.CFG"};
    if (!c.Removed) expected.push_back(c.File);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(dir.Path()), expected);
}

// Only QV.CFG.<number>.tmp is removed, with a number of any size but no leading zero, exactly
// ConfigSize bytes with our header, over an hour old and unlocked.
INSTANTIATE_TEST_SUITE_P(Leftovers, LeftoverTest, ::testing::Values(
    LeftoverCase{"Dead", "QV.CFG.77.tmp", ConfigSize, true, 2, false, true},
    LeftoverCase{"AnyProcessId", "QV.CFG.1.tmp", ConfigSize, true, 2, false, true},
    LeftoverCase{"Young", "QV.CFG.77.tmp", ConfigSize, true, 0, false, false},
    LeftoverCase{"Locked", "QV.CFG.77.tmp", ConfigSize, true, 2, true, false},
    LeftoverCase{"OtherSize", "QV.CFG.77.tmp", ConfigSize + 1, true, 2, false, false},
    LeftoverCase{"OtherHeader", "QV.CFG.77.tmp", ConfigSize, false, 2, false, false},
    LeftoverCase{"LeadingZero", "QV.CFG.077.tmp", ConfigSize, true, 2, false, false},
    LeftoverCase{"NoNumber", "QV.CFG.x.tmp", ConfigSize, true, 2, false, false},
    LeftoverCase{"OtherName", "other.77.tmp", ConfigSize, true, 2, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A directory whose QV.CFG path is `length` characters, built part by part.
std::string DeepConfigPath(const fs::path& root, size_t length) {
    std::string path = root.string();
    fs::create_directory(root);
    // "/QV.CFG" takes 7 characters, and each name added also costs its slash.
    while (path.size() + 7 < length) {
        size_t room = length - 7 - path.size() - 1;  // characters left for the next name
        // Names stay at 200 characters or fewer. With 201 left, taking 200 would leave room for
        // only a slash and an empty name, so 199 leaves two characters for a last one-character
        // name.
        size_t part = room <= 200 ? room : (room - 200 == 1 ? 199 : 200);
        path += "/" + std::string(part, 'd');
        if (mkdir(path.c_str(), 0700) != 0) return {};
    }
    return path + "/QV.CFG";
}

TEST_F(ConfigFileTest, AConfigPathAsLongAsTheSystemAllowsStillSaves) {
    // Under Linux's 4096-byte PATH_MAX, a path of 4095 characters with its terminating zero is the
    // longest allowed.
    for (size_t length : {4089u, 4095u}) {
        std::string path = DeepConfigPath(dir.Path() / std::to_string(length), length);
        ASSERT_EQ(path.size(), length);
        EXPECT_EQ(WriteConfigFile(path.c_str()).Number, 0) << length;
        EXPECT_EQ(ReadBytes(path), RecordBytes()) << length;
    }
}

TEST_F(ConfigFileTest, AFullDiskFailsWith101AndLeavesTheOldFileByteForByte) {
    fs::path mnt = dir.Path() / "small";
    fs::create_directory(mnt);
    // A 16 KB tmpfs is mounted, so a disk fills up fast without touching the real one.
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=16k") != 0)
        QV_CANNOT_RUN("cannot mount a small file system here (needs root): " << std::strerror(errno));
    std::string small = (mnt / "QV.CFG").string();
    WriteBytes(small, Pattern(ConfigV100Size));
    {
        std::ofstream fill((mnt / "fill").string(), std::ios::binary);
        std::vector<char> block(1024, 'x');
        // Writing stops at the first failed block; 64 KB is more than the file system holds, so it
        // ends full.
        for (int i = 0; i < 64 && fill.write(block.data(), static_cast<std::streamsize>(block.size())); ++i) {}
    }
    IoFault f = WriteConfigFile(small.c_str());
    // The file and the listing are read before unmounting, which would otherwise show the empty
    // directory underneath.
    std::vector<uint8_t> after = ReadBytes(small);
    std::vector<std::string> names = Listing(mnt);
    umount(mnt.c_str());
    EXPECT_EQ(f.Number, 101);
    EXPECT_EQ(after, Pattern(ConfigV100Size));
    // The old 121-byte file survives unchanged, and no temporary is left beside it.
    EXPECT_EQ(names, (std::vector<std::string>{"QV.CFG", "fill"}));
}

struct ErrnoCase {
    int Errno;
    IoDirection Direction;
    int Number;
};

class ErrorNumberTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrorNumberTest, HostErrorsBecomeDosErrorNumbers) {
    EXPECT_EQ(ErrorNumberFor(GetParam().Errno, GetParam().Direction), GetParam().Number);
}

// Most errors map the same way either way. EIO gives 161 when reading but 160 when writing, and
// EINVAL falls back to 5.
INSTANTIATE_TEST_SUITE_P(Errors, ErrorNumberTest, ::testing::Values(
    ErrnoCase{ENOENT, IoDirection::Reading, 2}, ErrnoCase{ENOTDIR, IoDirection::Reading, 3},
    ErrnoCase{ELOOP, IoDirection::Writing, 3}, ErrnoCase{EMFILE, IoDirection::Reading, 4},
    ErrnoCase{EROFS, IoDirection::Writing, 5}, ErrnoCase{EBUSY, IoDirection::Writing, 5},
    ErrnoCase{ENOSPC, IoDirection::Writing, 101}, ErrnoCase{EDQUOT, IoDirection::Writing, 101},
    ErrnoCase{ENXIO, IoDirection::Reading, 152}, ErrnoCase{EIO, IoDirection::Reading, 161},
    ErrnoCase{EIO, IoDirection::Writing, 160}, ErrnoCase{EINVAL, IoDirection::Reading, 5}),
    [](const auto& info) {
        // Names such as "EIOReading" come from glibc's strerrorname_np.
        return std::string(strerrorname_np(info.param.Errno)) +
               (info.param.Direction == IoDirection::Reading ? "Reading" : "Writing");
    });

// --- the runtime error exit and the notice ---------------------------------------

TEST_F(ConfigFileTest, AFailureEndsTheProgramWithTheErrorLineAndNumberAndSaysWhyOnStandardError) {
    WriteBytes(cfg, Pattern(50));
    std::string out = dir.File("stdout"), err = dir.File("stderr");
    // The block runs in a child process, which sends its output to files the parent reads
    // afterwards. ConfigPath is set so that the reason names the file.
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "w", stdout);
            std::freopen(err.c_str(), "w", stderr);
            std::snprintf(ConfigPath, sizeof ConfigPath, "%s", cfg.c_str());
            const char* version = nullptr;
            RuntimeError(ReadConfigFile(cfg.c_str(), version));
        },
        ::testing::ExitedWithCode(100), "");
    std::vector<uint8_t> line = ReadBytes(out);
    // A 50-byte file fails with 100 at location 0x0209. The runtime error line goes to standard
    // output and the exit code is 100.
    EXPECT_EQ(std::string(line.begin(), line.end()), "Runtime error 100 at 1A2F:0209.\n");
    std::vector<uint8_t> why = ReadBytes(err);
    EXPECT_EQ(std::string(why.begin(), why.end()),
              "qvconfig: " + cfg + ": too short to be a configuration file (50 bytes)\n");
}

// Brace order is error number, location, the failing call's error code or ReadOnlyFile or
// NotARegularFile, then the byte count that ShortFile's reason shows.
struct ReasonCase {
    const char* Name;
    IoFault Fault;
    const char* Reason;
};

class FaultReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FaultReasonTest, TheReasonComesFromTheFailingCallsOwnError) {
    EXPECT_STREQ(FaultReason(GetParam().Fault).Text, GetParam().Reason);
}

INSTANTIATE_TEST_SUITE_P(Reasons, FaultReasonTest, ::testing::Values(
    ReasonCase{"ShortFile", {100, 0x0209, 0, 50}, "too short to be a configuration file (50 bytes)"},
    ReasonCase{"Directory", {5, 0x0352, EISDIR}, "is a directory"},
    ReasonCase{"Permission", {5, 0x0377, EACCES}, "permission denied"},
    ReasonCase{"ReadOnlyFile", {5, 0x00C4, ReadOnlyFile}, "the file is read-only"},
    ReasonCase{"Fifo", {5, 0x0352, NotARegularFile}, "is not a regular file"},
    ReasonCase{"FullDisk", {101, 0x03A1, ENOSPC}, "the disk is full"},
    ReasonCase{"FailedFlush", {101, 0x03C8, EIO}, "the data could not be flushed to the disk (input/output error)"},
    ReasonCase{"FailedFlushNoSpace", {101, 0x03C8, ENOSPC}, "the data could not be flushed to the disk (the disk is full)"},
    ReasonCase{"Unlisted", {5, 0x0377, EINVAL}, "invalid argument"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigFileTest, TheVersionNoticeTakesOneWholeKey) {
    // An extended key and a plain one are queued; the notice must take the extended key whole and
    // leave exactly the 'x'.
    ScriptKeys({Ext(Scan::Up), Key('x')});
    ::testing::internal::CaptureStdout();
    ShowVersionNotice("1.10");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Version 1.10 Config File Read\n\nPress Any Key\n");
    EXPECT_EQ(ScriptRemaining(), 1u);
}

}  // namespace
