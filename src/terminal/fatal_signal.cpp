#include "terminal/fatal_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "terminal/terminal_output.h"
#include "terminal/terminal_screen.h"
#include "terminal/terminal_writer.h"

namespace {

// The signals of a fault, and those a crash ends with (abort, a trap, a bad
// system call); the default of each ends the program with a core dump.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
constexpr int FatalCount = sizeof FatalSignals / sizeof FatalSignals[0];

// The bytes of a failed end, in the order the end sends them: the screen's
// pen, character set and cursor; the key and paste modes; the full-screen
// page. Only complete sequences go in.
struct Bytes {
    char Text[256];
    size_t Length;
};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");

struct FatalState {
    struct sigaction Replaced[FatalCount];  // the action each had before ours
    bool Armed = false;

    // A stack overflow leaves no stack to run a handler on: this one is used
    // unless one as large is set up already (a sanitizer may bring its own).
    alignas(16) char AlternateStack[64 * 1024];

    Bytes ScreenPen{}, KeyModes{}, ScreenPage{};

    // What the terminal is in now, as the main flow changes it.
    volatile sig_atomic_t ScreenOn = 0;
    std::atomic<const char*> ShapeReset{nullptr};

    bool ShellModesKept = false;
    struct termios ShellModes{};

    // A descriptor on the terminal that never blocks (the writer's own): a
    // terminal that stopped reading cannot hold the crash up, and the flags
    // of the shell's own descriptor stay as they are. Standard output where
    // none can be opened.
    int Out = STDOUT_FILENO;

    // The writer's own output, padding stripped as for any capability, taken
    // down instead of sent.
    Bytes* Recording = nullptr;

    // A terminal that takes nothing is waited for ten times 100 ms in all.
    int WaitsLeft = 0;
};
FatalState F;

void Record(const char* bytes, size_t count) {
    if (!F.Recording || count > sizeof F.Recording->Text - F.Recording->Length) return;
    std::memcpy(F.Recording->Text + F.Recording->Length, bytes, count);
    F.Recording->Length += count;
}

void RecordInto(Bytes& into, const char* const* capabilities, size_t count) {
    WriterFlush();  // nothing the screen still has to send goes into the recording
    WriterSetSink(Record);
    F.Recording = &into;
    for (size_t i = 0; i < count; ++i) {
        if (!capabilities[i]) continue;
        WriterSend(capabilities[i]);
        WriterFlush();  // one sequence at a time: whole or not at all
    }
    F.Recording = nullptr;
    WriterSetSink(nullptr);
}

// Everything the handler calls from here on is async-signal-safe.

// Writes all it can, or until the waits are used up.
void WriteOut(const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(F.Out, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN && F.WaitsLeft-- > 0) {
            struct pollfd room{F.Out, POLLOUT, 0};
            poll(&room, 1, 100);
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

size_t LengthOf(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

void GiveTerminalBack() {
    F.WaitsLeft = 10;
    bool screen = F.ScreenOn != 0;
    if (screen) WriteOut(F.ScreenPen.Text, F.ScreenPen.Length);
    if (const char* reset = F.ShapeReset.load()) WriteOut(reset, LengthOf(reset));
    WriteOut(F.KeyModes.Text, F.KeyModes.Length);
    if (screen) WriteOut(F.ScreenPage.Text, F.ScreenPage.Length);
    if (F.ShellModesKept) tcsetattr(STDIN_FILENO, TCSANOW, &F.ShellModes);
}

// The handler that was there before ours (a sanitizer's) sees the signal as
// it came, with its address and registers, and reports it.
void PassOn(int index, int sig, siginfo_t* info, void* context) {
    const struct sigaction& before = F.Replaced[index];
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction) before.sa_sigaction(sig, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
    }
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
    int index = 0;
    while (index < FatalCount && FatalSignals[index] != sig) ++index;
    if (index == FatalCount) return;
    int error = errno;
    GiveTerminalBack();
    PassOn(index, sig, info, context);
    // Raised again at its default: blocked until this handler returns, then
    // it ends the program with a core dump, as it would have without us.
    struct sigaction byDefault{};
    sigemptyset(&byDefault.sa_mask);
    byDefault.sa_handler = SIG_DFL;
    sigaction(sig, &byDefault, nullptr);
    raise(sig);
    errno = error;
}

// The handler runs on a stack of its own: after a stack overflow there is
// no other.
void EnsureAlternateStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= sizeof F.AlternateStack)
        return;
    stack_t ours{};
    ours.ss_sp = F.AlternateStack;
    ours.ss_size = sizeof F.AlternateStack;
    sigaltstack(&ours, nullptr);
}

}  // namespace

void ArmFatalSignals(const struct termios* shellModes, const char* keypadOff, const char* pasteOff) {
    F.ShellModesKept = shellModes != nullptr;
    if (shellModes) F.ShellModes = *shellModes;
    const char* pen[] = {TerminalString("sgr0"), TerminalString("rmacs"), TerminalString("op"),
                         TerminalString("cnorm")};
    const char* keys[] = {keypadOff, pasteOff};
    const char* page[] = {TerminalString("rmcup")};
    F.ScreenPen.Length = F.KeyModes.Length = F.ScreenPage.Length = 0;
    RecordInto(F.ScreenPen, pen, sizeof pen / sizeof pen[0]);
    RecordInto(F.KeyModes, keys, sizeof keys / sizeof keys[0]);
    RecordInto(F.ScreenPage, page, sizeof page / sizeof page[0]);
    if (F.Armed) return;
    F.Armed = true;
    // The writer's own descriptor where it has one; else one opened here.
    int own = TerminalOwnDescriptor();
    if (own < 0) own = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) F.Out = own;
    EnsureAlternateStack();
    struct sigaction sa{};
    sigfillset(&sa.sa_mask);  // nothing else runs while the terminal is given back
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sa.sa_sigaction = OnFatalSignal;
    for (int i = 0; i < FatalCount; ++i) {
        sigaction(FatalSignals[i], nullptr, &F.Replaced[i]);
        // A signal the caller set to be ignored stays ignored.
        if (!(F.Replaced[i].sa_flags & SA_SIGINFO) && F.Replaced[i].sa_handler == SIG_IGN) continue;
        sigaction(FatalSignals[i], &sa, nullptr);
    }
}

void FatalSignalScreen(bool on) { F.ScreenOn = on ? 1 : 0; }

void FatalSignalShape(const char* reset) { F.ShapeReset.store(reset); }
