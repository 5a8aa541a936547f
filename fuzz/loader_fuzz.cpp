// Any bytes, of any size, as QV.CFG. The size alone decides how the file
// loads; a record that loads is saved back whole and loads again the same.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config_file.h"
#include "config/config_record.h"
#include "fuzz_support.h"

namespace {

constexpr uint16_t V100Class = ConfigV100Size, V110Class = ConfigV110Size;
constexpr int ShortFile = 100;

std::string Directory;
std::string FilePath;

void RemoveDirectory() {
    unlink(FilePath.c_str());
    rmdir(Directory.c_str());
}

// One scratch directory per process: under TMPDIR when set (make fuzz points
// it at a directory it removes afterwards, as libFuzzer may end without
// running atexit), else in memory where the machine has it.
void MakeDirectory() {
    if (!Directory.empty()) return;
    struct stat st{};
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp
                       : stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0
                           ? "/dev/shm"
                           : "/tmp";
    std::string pattern = base + "/qvfuzz.XXXXXX";
    FuzzCheck(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
    Directory = pattern;
    FilePath = Directory + "/QV.CFG";
    std::atexit(RemoveDirectory);
}

void WriteWhole(const uint8_t* data, size_t size) {
    int fd = open(FilePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FuzzCheck(fd >= 0, "the input file can be made");
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        FuzzCheck(n > 0 || errno == EINTR, "the input file can be written");
        if (n > 0) done += static_cast<size_t>(n);
    }
    FuzzCheck(close(fd) == 0, "the input file can be closed");
}

// The file's size, and up to one byte more than a record of it.
size_t ReadBack(uint8_t (&bytes)[ConfigSize + 1]) {
    int fd = open(FilePath.c_str(), O_RDONLY | O_CLOEXEC);
    FuzzCheck(fd >= 0, "the saved file can be opened");
    ssize_t n = read(fd, bytes, sizeof bytes);
    struct stat st{};
    FuzzCheck(fstat(fd, &st) == 0, "the saved file has a size");
    close(fd);
    FuzzCheck(n >= 0 && static_cast<size_t>(n) == std::min<size_t>(st.st_size, sizeof bytes),
              "the saved file reads in one go");
    return static_cast<size_t>(st.st_size);
}

const uint8_t* Bytes(const ConfigRecord& r) { return reinterpret_cast<const uint8_t*>(&r); }

// What the record holds before the load, so that untouched bytes show.
ConfigRecord Prior() {
    ConfigRecord r;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&r);
    for (size_t i = 0; i < ConfigSize; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return r;
}

// An old file: header, reserved block and colours copied, the rest defaults.
ConfigRecord Converted(const uint8_t* data, const ConfigRecord& before, uint8_t qwk) {
    ConfigRecord r = before;
    std::memcpy(r.Header, data, sizeof r.Header);
    std::memcpy(r.Reserved, data + 51, sizeof r.Reserved);
    // The six colours of the old layouts, bytes 115-120, by name.
    r.FrameAttr = data[115];
    r.SelectedAttr = data[116];
    r.UnselectedAttr = data[117];
    r.StatusTextAttr = data[118];
    r.StatusBoxAttr = data[119];
    r.BackgroundAttr = data[120];
    r.Signature[0] = 0;
    r.SeparatorChar = 254;
    r.StartMode = 'F';
    r.QwkStyle = qwk;
    r.CustomSignature = 0;
    return r;
}

void CheckLoad(const uint8_t* data, size_t size, ConfigRecord& expected, bool& loads) {
    const ConfigRecord before = Prior();
    Config = before;
    const char* version = nullptr;
    IoFault fault = ReadConfigFile(FilePath.c_str(), version);
    uint16_t sizeClass = static_cast<uint16_t>(size & 0xFFFF);
    loads = true;
    if (sizeClass == V100Class) {
        FuzzCheck(fault.Number == 0 && version && std::strcmp(version, "1.00") == 0, "121 bytes load as 1.00");
        expected = Converted(data, before, 1);
    } else if (sizeClass == V110Class) {
        FuzzCheck(fault.Number == 0 && version && std::strcmp(version, "1.10") == 0, "122 bytes load as 1.10");
        expected = Converted(data, before, data[121] == 0 ? 1 : 0);
    } else if (size < ConfigSize) {
        FuzzCheck(fault.Number == ShortFile, "a 2.00 file shorter than 139 bytes fails with 100");
        loads = false;
        return;
    } else {
        FuzzCheck(fault.Number == 0 && version == nullptr, "any other size of 139 or more loads as 2.00");
        std::memcpy(&expected, data, ConfigSize);
    }
    // The characters after an empty signature mean nothing; the conversion may leave any.
    if (version) std::memcpy(expected.Signature + 1, Config.Signature + 1, SignatureCapacity);
    FuzzCheck(std::memcmp(&Config, &expected, ConfigSize) == 0, "the record holds what the size rules say");
    struct stat st{};
    FuzzCheck(stat(FilePath.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) == size,
              "loading leaves the file as it was");
}

void CheckSave(const ConfigRecord& loaded) {
    FuzzCheck(WriteConfigFile(FilePath.c_str()).Number == 0, "a loaded record saves");
    uint8_t saved[ConfigSize + 1];
    FuzzCheck(ReadBack(saved) == ConfigSize, "a save writes exactly 139 bytes");
    FuzzCheck(saved[0] == HeaderText.size() && std::memcmp(saved + 1, HeaderText.data(), HeaderText.size()) == 0,
              "a save sets the header text");
    FuzzCheck(std::memcmp(saved + 41, Bytes(loaded) + 41, ConfigSize - 41) == 0,
              "a save changes nothing after byte 40");

    Config = Prior();
    const char* version = nullptr;
    FuzzCheck(ReadConfigFile(FilePath.c_str(), version).Number == 0 && version == nullptr,
              "a saved file loads as 2.00");
    FuzzCheck(std::memcmp(&Config, saved, ConfigSize) == 0, "a saved file loads as it was saved");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MakeDirectory();
    WriteWhole(data, size);
    ConfigRecord expected{};
    bool loads = false;
    CheckLoad(data, size, expected, loads);
    if (loads) CheckSave(expected);
    return 0;
}
