#include "terminal/fatal_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "terminal/terminal.h"
#include "terminal/terminal_writer.h"

namespace {

// The signals of a fault, and those a crash ends with (abort, a trap, a bad
// system call); the default of each ends the program with a core dump.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
constexpr int FatalCount = sizeof FatalSignals / sizeof FatalSignals[0];

struct sigaction Replaced[FatalCount];  // the action each had before ours
bool Armed = false;

// A stack overflow leaves no stack to run a handler on: this one is used
// unless one as large is set up already (a sanitizer may bring its own).
alignas(16) char AlternateStack[64 * 1024];

// The bytes of a failed end, in the order the end sends them: the screen's
// pen, character set and cursor; the key and paste modes; the full-screen
// page. Only complete sequences go in.
struct Bytes {
    char Text[256];
    size_t Length;
};
Bytes ScreenPen{}, KeyModes{}, ScreenPage{};

// What the terminal is in now, as the main flow changes it.
volatile sig_atomic_t ScreenOn = 0;
std::atomic<const char*> ShapeReset{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");

bool ShellModesKept = false;
struct termios ShellModes{};

// The terminal opened again for the handler alone, without blocking: a
// terminal that stopped reading cannot hold the crash up, and the flags of
// the shell's own descriptor stay as they are. Standard output where it
// cannot be opened.
int Out = STDOUT_FILENO;

// The writer's own output, padding stripped as for any capability, taken
// down instead of sent.
Bytes* Recording = nullptr;

void Record(const char* bytes, size_t count) {
    if (!Recording || count > sizeof Recording->Text - Recording->Length) return;
    std::memcpy(Recording->Text + Recording->Length, bytes, count);
    Recording->Length += count;
}

void RecordInto(Bytes& into, const char* const* capabilities, size_t count) {
    WriterFlush();  // nothing the screen still has to send goes into the recording
    WriterSetSink(Record);
    Recording = &into;
    for (size_t i = 0; i < count; ++i) {
        if (!capabilities[i]) continue;
        WriterSend(capabilities[i]);
        WriterFlush();  // one sequence at a time: whole or not at all
    }
    Recording = nullptr;
    WriterSetSink(nullptr);
}

// Everything the handler calls from here on is async-signal-safe.

// A terminal that takes nothing is waited for ten times 100 ms in all.
int WaitsLeft = 0;

// Writes all it can, or until the waits are used up.
void WriteOut(const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(Out, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN && WaitsLeft-- > 0) {
            struct pollfd room{Out, POLLOUT, 0};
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
    WaitsLeft = 10;
    bool screen = ScreenOn != 0;
    if (screen) WriteOut(ScreenPen.Text, ScreenPen.Length);
    if (const char* reset = ShapeReset.load()) WriteOut(reset, LengthOf(reset));
    WriteOut(KeyModes.Text, KeyModes.Length);
    if (screen) WriteOut(ScreenPage.Text, ScreenPage.Length);
    if (ShellModesKept) tcsetattr(STDIN_FILENO, TCSANOW, &ShellModes);
}

// The handler that was there before ours (a sanitizer's) sees the signal as
// it came, with its address and registers, and reports it.
void PassOn(int index, int sig, siginfo_t* info, void* context) {
    const struct sigaction& before = Replaced[index];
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
        current.ss_size >= sizeof AlternateStack)
        return;
    stack_t ours{};
    ours.ss_sp = AlternateStack;
    ours.ss_size = sizeof AlternateStack;
    sigaltstack(&ours, nullptr);
}

}  // namespace

void ArmFatalSignals(const struct termios* shellModes, const char* keypadOff, const char* pasteOff) {
    ShellModesKept = shellModes != nullptr;
    if (shellModes) ShellModes = *shellModes;
    const char* pen[] = {TerminalString("sgr0"), TerminalString("rmacs"), TerminalString("op"),
                         TerminalString("cnorm")};
    const char* keys[] = {keypadOff, pasteOff};
    const char* page[] = {TerminalString("rmcup")};
    ScreenPen.Length = KeyModes.Length = ScreenPage.Length = 0;
    RecordInto(ScreenPen, pen, sizeof pen / sizeof pen[0]);
    RecordInto(KeyModes, keys, sizeof keys / sizeof keys[0]);
    RecordInto(ScreenPage, page, sizeof page / sizeof page[0]);
    if (Armed) return;
    Armed = true;
    int own = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) Out = own;
    EnsureAlternateStack();
    struct sigaction sa{};
    sigfillset(&sa.sa_mask);  // nothing else runs while the terminal is given back
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sa.sa_sigaction = OnFatalSignal;
    for (int i = 0; i < FatalCount; ++i) {
        sigaction(FatalSignals[i], nullptr, &Replaced[i]);
        // A signal the caller set to be ignored stays ignored.
        if (!(Replaced[i].sa_flags & SA_SIGINFO) && Replaced[i].sa_handler == SIG_IGN) continue;
        sigaction(FatalSignals[i], &sa, nullptr);
    }
}

void FatalSignalScreen(bool on) { ScreenOn = on ? 1 : 0; }

void FatalSignalShape(const char* reset) { ShapeReset.store(reset); }
