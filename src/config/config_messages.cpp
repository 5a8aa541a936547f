/*
 * Connects the file steps of config_file.h to what the user sees. LoadConfig finds the path and
 * then reads it, and SaveConfig writes it; either one ends through RuntimeError on a nonzero
 * Number. RuntimeError first prints the fixed error line on standard output. It then prints a
 * reason on standard error, built by FaultReason from the fault's location and host error, and
 * exits with the number. A read that converted an old format ends instead with a notice naming its
 * version.
 */
#include "config/config_messages.h"

#include <cstdio>
#include <cstdlib>

#include "host/host_errors.h"
#include "host/quote.h"
#include "pc/exit_codes.h"
#include "pc/kit.h"
#include "textui/keyboard.h"

namespace {

// The error line's location is this segment and the step's IoLocation.
constexpr uint16_t LocationSegment = 0x1A2F;

}  // namespace

// The 48 bytes hold "Version 1.10 Config File Read" with room to spare; snprintf cuts any longer
// version text rather than overflow.
void ShowVersionNotice(const char* version) {
    char line[48];
    std::snprintf(line, sizeof line, "Version %s Config File Read", version);
    ShowNotice(line);
}

void LoadConfig() {
    IoFault fault = FindConfigFile();
    const char* version = nullptr;
    // The read runs only once ConfigPath has been set, so a failure to learn the program's own
    // path is the fault that gets reported.
    if (fault.Number == 0) fault = ReadConfigFile(ConfigPath, version);
    if (fault.Number != 0) RuntimeError(fault);
    if (version) ShowVersionNotice(version);
}

void SaveConfig() {
    IoFault fault = WriteConfigFile(ConfigPath);
    if (fault.Number != 0) RuntimeError(fault);
}

// A short read carries HostError 0 and the file's size, so it gets its own sentence instead of the
// host error's words; a 50-byte file gives "too short to be a configuration file (50 bytes)".
ReasonText FaultReason(const IoFault& fault) {
    ReasonText reason;
    if (fault.Number == ExitDiskReadError && fault.Location == AtShortRead) {
        std::snprintf(reason.Text, sizeof reason.Text, "too short to be a configuration file (%llu bytes)",
                      static_cast<unsigned long long>(fault.Size));
        return reason;
    }
    char words[128];
    WordsFor(fault.HostError, words, sizeof words);
    if (fault.Location == AtSaveSync)
        std::snprintf(reason.Text, sizeof reason.Text, "the data could not be flushed to the disk (%s)", words);
    else if (fault.Location == AtSaveDirSync)
        std::snprintf(reason.Text, sizeof reason.Text,
                      "the new file is in place but may not survive a power loss (%s)", words);
    else if (fault.Location == AtOwnPath)
        std::snprintf(reason.Text, sizeof reason.Text, "cannot learn where the program itself is (%s)", words);
    else
        std::snprintf(reason.Text, sizeof reason.Text, "%s", words);
    // AppendCut cuts the note to what is left of Text instead of overflowing it.
    if (fault.MayBeDamaged)
        AppendCut(reason.Text, sizeof reason.Text,
                  "; putting the old contents back failed too, so the file may be damaged");
    return reason;
}

void RuntimeError(IoFault fault) {
    KitLeaveTextMode();
    // A 50-byte QV.CFG prints "Runtime error 100 at 1A2F:0209.", the number, segment and
    // short-read location in fixed form.
    std::printf("Runtime error %03d at %04X:%04X.\n", fault.Number, LocationSegment, fault.Location);
    std::fflush(stdout);
    // The line above is what scripts read; this one is for the person.
    if (fault.Location == AtOwnPath) {
        std::fprintf(stderr, "qvconfig: %s\n", FaultReason(fault).Text);
    } else {
        // The path is the user's (any directory name will do): quoted, none
        // of its bytes reaches the terminal as they are.
        static char quoted[4 * ConfigPathCapacity + 3];
        // 4 * 4096 + 3 bytes; static keeps this buffer off the stack.
        QuoteName(ConfigPath, LocaleCharset(), quoted, sizeof quoted);
        std::fprintf(stderr, "qvconfig: %s: %s\n", quoted, FaultReason(fault).Text);
    }
    // The exit status is the runtime error number itself, so a script sees, for example, 100.
    std::exit(fault.Number);
}
