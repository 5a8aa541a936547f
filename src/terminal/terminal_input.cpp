// Keys from the terminal: bytes through our own decoder (whatever terminfo
// lists), and the PC keyboard's ReadKey/KeyPressed.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "terminal/entry_keys.h"
#include "terminal/keydecode.h"
#include "pc/kit.h"
#include "pc/video.h"
#include "terminal/terminal.h"

namespace {

constexpr int DefaultEscDelayMs = 100;  // a lone Esc ends an edit: give a slow link time
constexpr int TailWindowMs = 1000;      // how late the rest of a cut sequence or a paste may come
constexpr int LinuxShiftStateRequest = 6;
constexpr size_t InputCapacity = 256;

uint8_t Input[InputCapacity];
size_t InputCount = 0;
KeyDecoder Decoder;
EntryKeyTable TerminalKeys;  // the key strings of the terminal's description
int KeptScan = -1;
bool LastShift = false;
bool ConsoleShiftWorks = true;
int EscDelayMs = DefaultEscDelayMs;

void ReadEscDelay() {
    const char* v = std::getenv("ESCDELAY");
    if (!v || !*v) return;
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    if (*end == '\0' && ms >= 0 && ms <= 10000) EscDelayMs = static_cast<int>(ms);
}

// Waits up to `timeoutMs` (-1: for ever) for input; false on timeout.
// Signals end the wait and are handled here.
bool WaitForInput(int timeoutMs) {
    for (;;) {
        HandleSignals();
        struct pollfd pfd{STDIN_FILENO, POLLIN, 0};
        struct timespec ts{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
        int r = ppoll(&pfd, 1, timeoutMs < 0 ? nullptr : &ts, KeyWaitMask());
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

void ReadMore() {
    if (InputCount >= InputCapacity) return;
    ssize_t n = read(STDIN_FILENO, Input + InputCount, InputCapacity - InputCount);
    if (n > 0) {
        InputCount += static_cast<size_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        EndBySignal(SIGHUP);  // the terminal is gone
    }
}

void Consume(size_t n) {
    std::memmove(Input, Input + n, InputCount - n);
    InputCount -= n;
}

// Made once at start, from the terminal's description and the shell's modes,
// which stay as they are for the whole run.
void TakeDecodeOptions() {
    LoadEntryKeys(TerminalKeys);
    uint8_t erase = ShellEraseChar();
    Decoder.Options = DecodeOptions{CtrlHIsCtrlBackspace(erase, TerminalBackspaceKey()), TerminalUtf8(), &TerminalKeys};
    Decoder.Options.RawC1 = TerminalRawC1();
}

int WaitMs(Patience patience) {
    switch (patience) {
        case Patience::None: return -1;
        case Patience::EscWait: return EscDelayMs;
        case Patience::TailWait: return TailWindowMs;
    }
    return -1;
}

// Pasted text is typed only where the line editor shows its cursor, and never
// as a control there; everywhere else (menu, questions) a paste goes unread.
bool Deliverable(const PcKey& key) {
    if (!key.Pasted) return true;
    if (VideoCursor.Shape == CursorShape::Hidden) return false;
    return key.Scan == 0 && key.Char >= 0x20 && key.Char != 0x7F;
}

PcKey NextKey() {
    for (;;) {
        HandleSignals();
        if (InputCount > 0) {
            DecodeResult r = DecodeNext(Decoder, Input, InputCount, false);
            if (r.Status == DecodeStatus::Incomplete) {
                if (WaitForInput(WaitMs(r.Wait))) {
                    ReadMore();
                    continue;
                }
                r = DecodeNext(Decoder, Input, InputCount, true);
            }
            Consume(r.Length);
            // Keys typed blind while the screen cannot be shown are dropped.
            if (r.Status == DecodeStatus::Key && !TerminalTooSmall() && Deliverable(r.Key)) return r.Key;
            continue;
        }
        TerminalPresent();
        Patience pending = PendingWait(Decoder);
        if (WaitForInput(WaitMs(pending))) {
            ReadMore();
        } else if (pending != Patience::None) {
            ForgetTail(Decoder);
        }
    }
}

bool ConsoleShiftHeld() {
    if (!ConsoleShiftWorks) return false;
    char arg = LinuxShiftStateRequest;
    if (ioctl(STDIN_FILENO, TIOCLINUX, &arg) != 0) {
        ConsoleShiftWorks = false;  // not the Linux console
        return false;
    }
    return (arg & 1) != 0;
}

// Outside full-screen mode (the conversion notice) a key is read raw and unechoed.
struct RawForOneKey {
    bool Active = false;
    RawForOneKey() {
        if (TerminalScreenActive() || !ShellModesSaved()) return;
        TerminalRawInput();
        Active = true;
    }
    ~RawForOneKey() {
        if (Active) RestoreCookedInput();
    }
};

}  // namespace

void KitInitInputSide() {
    ReadEscDelay();
    TakeDecodeOptions();
}

int KitReadKey() {
    if (KeptScan >= 0) {
        int scan = KeptScan;
        KeptScan = -1;
        return scan;
    }
    RawForOneKey raw;
    PcKey key = NextKey();
    if (key.Break) EndBySignal(SIGINT);
    LastShift = key.Shift;
    if (key.Char == 0 && key.Scan != 0) {
        KeptScan = key.Scan;
        return 0;
    }
    return key.Char;
}

bool KitKeyPressed() {
    if (KeptScan >= 0 || InputCount > 0) return true;
    struct pollfd pfd{STDIN_FILENO, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0;
}

bool KitShiftHeld() { return LastShift || ConsoleShiftHeld(); }
