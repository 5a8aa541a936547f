// Keys from the terminal: bytes through our own decoder (whatever terminfo
// lists), and the PC keyboard's ReadKey/KeyPressed.
#include <algorithm>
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
#include "terminal/terminal_input.h"
#include "terminal/terminal_screen.h"
#include "terminal/terminal_session.h"

namespace {

constexpr int DefaultEscDelayMs = 100;  // a lone Esc ends an edit: give a slow link time
constexpr int TailWindowMs = 1000;      // how late the rest of a cut sequence or a paste may come
constexpr int LinuxShiftStateRequest = 6;
constexpr size_t InputCapacity = 256;

// A scan code that is not kept for the next read.
constexpr int NoKeptScan = -1;

struct InputState {
    uint8_t Input[InputCapacity];
    size_t InputCount = 0;
    size_t LookedThrough = 0;  // bytes at the front of Input already looked through for Ctrl-Break
    KeyDecoder Decoder;
    EntryKeyTable TerminalKeys;  // the key strings of the terminal's description
    int KeptScan = NoKeptScan;
    bool LastShift = false;
    // A paste is one thing the user did: however many of its characters the
    // field refuses, it sounds the tone once.
    bool LastPasted = false;    // the key last handed on came from a paste
    bool PasteSounded = false;  // and that paste has sounded its tone
    bool ConsoleShiftWorks = true;
    int EscDelayMs = DefaultEscDelayMs;
};
InputState S;

void ReadEscDelay() {
    const char* v = std::getenv("ESCDELAY");
    if (!v || !*v) return;
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    if (*end == '\0' && ms >= 0 && ms <= 10000) S.EscDelayMs = static_cast<int>(ms);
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
    if (S.InputCount >= InputCapacity) return;
    ssize_t n = read(STDIN_FILENO, S.Input + S.InputCount, InputCapacity - S.InputCount);
    if (n > 0) {
        S.InputCount += static_cast<size_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        EndBySignal(SIGHUP);  // the terminal is gone
    }
}

void Consume(size_t n) {
    std::memmove(S.Input, S.Input + n, S.InputCount - n);
    S.InputCount -= n;
    S.LookedThrough -= std::min(n, S.LookedThrough);
}

// Takes in what has arrived already, without waiting.
void ReadWaiting() {
    struct pollfd pfd{STDIN_FILENO, POLLIN, 0};
    while (S.InputCount < InputCapacity && poll(&pfd, 1, 0) > 0) ReadMore();
}

// Ctrl-Break goes before every key that came ahead of it, as the PC's break
// drops the keys still waiting: so a `y` typed just before Ctrl-C at the save
// question saves nothing. What has arrived is read and looked through before
// a key is handed on; while the buffer is more than half full, the bytes in
// it are looked through and the rest is read as they are used up.
void BreakIfWaiting() {
    if (S.InputCount <= InputCapacity / 2) ReadWaiting();
    uint8_t intr = S.Decoder.Options.Intr;
    if (intr == 0 || S.LookedThrough >= S.InputCount) return;
    if (!std::memchr(S.Input + S.LookedThrough, intr, S.InputCount - S.LookedThrough)) {
        S.LookedThrough = S.InputCount;
        return;
    }
    KeyDecoder ahead = S.Decoder;
    size_t at = 0;
    while (at < S.InputCount) {
        DecodeResult r = DecodeNext(ahead, S.Input + at, S.InputCount - at, false);
        if (r.Status == DecodeStatus::Incomplete) break;
        if (r.Status == DecodeStatus::Key && r.Key.Break) EndBySignal(SIGINT);
        at += r.Length;
    }
    S.LookedThrough = at;
}

// Made once at start, from the terminal's description and the shell's modes,
// which stay as they are for the whole run.
void TakeDecodeOptions() {
    LoadEntryKeys(S.TerminalKeys);
    uint8_t erase = ShellEraseChar();
    S.Decoder.Options = DecodeOptions{CtrlHIsCtrlBackspace(erase, TerminalBackspaceKey()), TerminalUtf8(), &S.TerminalKeys};
    S.Decoder.Options.Intr = ShellSignalChar(SIGINT);
    S.Decoder.Options.Quit = ShellSignalChar(SIGQUIT);
    S.Decoder.Options.Susp = ShellSignalChar(SIGTSTP);
    S.Decoder.Options.RawC1 = TerminalRawC1();
}

int WaitMs(Patience patience) {
    switch (patience) {
        case Patience::None: return -1;
        case Patience::EscWait: return S.EscDelayMs;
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
        if (S.InputCount > 0) {
            bool pasting = S.Decoder.InPaste;
            DecodeResult r = DecodeNext(S.Decoder, S.Input, S.InputCount, false);
            if (r.Status == DecodeStatus::Incomplete) {
                if (WaitForInput(WaitMs(r.Wait))) {
                    ReadMore();
                    continue;
                }
                r = DecodeNext(S.Decoder, S.Input, S.InputCount, true);
                S.LookedThrough = 0;  // a pause decided: what follows is read afresh
            }
            Consume(r.Length);
            if (S.Decoder.InPaste && !pasting) S.PasteSounded = false;
            if (r.Status != DecodeStatus::Key) continue;
            // The shell's keys act as their signals would, also on a screen too small.
            if (r.Key.Break) EndBySignal(SIGINT);
            if (r.Key.Quit) EndBySignal(SIGQUIT);
            if (r.Key.Suspend) {
                SuspendByKey();
                continue;
            }
            // Keys typed blind while the screen cannot be shown are dropped.
            if (TerminalTooSmall() || !Deliverable(r.Key)) continue;
            BreakIfWaiting();
            S.LastPasted = r.Key.Pasted;
            return r.Key;
        }
        TerminalPresent();
        Patience pending = PendingWait(S.Decoder);
        if (WaitForInput(WaitMs(pending))) {
            ReadMore();
        } else if (pending != Patience::None) {
            ForgetTail(S.Decoder);
        }
    }
}

bool ConsoleShiftHeld() {
    if (!S.ConsoleShiftWorks) return false;
    char arg = LinuxShiftStateRequest;
    if (ioctl(STDIN_FILENO, TIOCLINUX, &arg) != 0) {
        S.ConsoleShiftWorks = false;  // not the Linux console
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

void InputStart() {
    ReadEscDelay();
    TakeDecodeOptions();
}

int KitReadKey() {
    if (S.KeptScan != NoKeptScan) {
        int scan = S.KeptScan;
        S.KeptScan = NoKeptScan;
        return scan;
    }
    RawForOneKey raw;
    PcKey key = NextKey();
    S.LastShift = key.Shift;
    if (key.Char == 0 && key.Scan != 0) {
        S.KeptScan = key.Scan;
        return 0;
    }
    return key.Char;
}

bool KitKeyPressed() {
    if (S.KeptScan != NoKeptScan || S.InputCount > 0) return true;
    struct pollfd pfd{STDIN_FILENO, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0;
}

bool KitShiftHeld() { return S.LastShift || ConsoleShiftHeld(); }

bool ToneWanted() {
    if (!S.LastPasted) return true;
    if (S.PasteSounded) return false;
    S.PasteSounded = true;
    return true;
}
