// The terminal's set-up and tear-down, in one place: the shell's terminal
// modes saved at start and given back on every way out and on Ctrl-Z; raw
// input; the full-screen page and the terminal's key and paste modes; and
// the signals that end, stop or resize the program. Their handlers only
// note the signal; the key wait wakes up and the main flow acts on it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "pc/exit_codes.h"
#include "pc/kit.h"
#include "terminal/fatal_signal.h"
#include "terminal/terminal_families.h"
#include "terminal/terminal_screen.h"
#include "terminal/terminal_session.h"
#include "terminal/terminal_output.h"
#include "terminal/terminal_writer.h"

namespace {

// Signals that end the program: the terminal is given back first, then the
// exit code is 128 + the signal, as after the default action. SIGINT is
// Ctrl-Break. Faults (SEGV, BUS, FPE, ILL, TRAP, SYS, ABRT) are not ended
// here: their handler (fatal_signal) gives the terminal back and dies of them.
constexpr int EndingSignals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int NotedSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

struct SessionState {
    // Noted by the handlers, acted on by the main flow.
    volatile sig_atomic_t PendingEnd = 0;
    volatile sig_atomic_t PendingResize = 0;
    volatile sig_atomic_t PendingStop = 0;
    volatile sig_atomic_t PendingContinue = 0;
    sigset_t WaitMask;  // the mask while waiting: our signals let through

    bool SavedShellModes = false;
    struct termios ShellModes{};
    bool InputRaw = false;
    bool KeyModesOn = false;
    char KeypadOn[64] = {};  // the entry's smkx, the keypad left numeric; made at the first use
    bool KeypadOnMade = false;
};
SessionState S;

void OnEnd(int sig) {
    if (!S.PendingEnd) S.PendingEnd = sig;
}
void OnResize(int) { S.PendingResize = 1; }
void OnStop(int) { S.PendingStop = 1; }
void OnContinue(int) { S.PendingContinue = 1; }

void InstallHandlers() {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a wait must come back to look at the flags
    sa.sa_handler = OnEnd;
    for (int sig : EndingSignals) sigaction(sig, &sa, nullptr);
    sa.sa_handler = OnResize;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = OnStop;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = OnContinue;
    sigaction(SIGCONT, &sa, nullptr);

    // Blocked except inside the wait, so none can slip in between a check and the wait.
    sigset_t ours;
    sigemptyset(&ours);
    for (int sig : EndingSignals) sigaddset(&ours, sig);
    for (int sig : NotedSignals) sigaddset(&ours, sig);
    sigprocmask(SIG_BLOCK, &ours, &S.WaitMask);
    for (int sig : EndingSignals) sigdelset(&S.WaitMask, sig);
    for (int sig : NotedSignals) sigdelset(&S.WaitMask, sig);
}

// --- the terminal's modes -------------------------------------------------------------

void ApplyRawModes() {
    if (!S.SavedShellModes) return;
    struct termios t = S.ShellModes;
    // Keys arrive byte by byte and unechoed. In the editor the shell's Ctrl-C,
    // Ctrl-\ and Ctrl-Z arrive as bytes too, so that a paste holding them stays
    // text; the key reader acts on them when they are typed. At a notice
    // outside the editor they still signal.
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    if (TerminalScreenActive()) {
        t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    } else {
        t.c_lflag |= ISIG;
    }
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void ApplyShellModes(int when) {
    if (S.SavedShellModes) tcsetattr(STDIN_FILENO, when, &S.ShellModes);
}

const char* PasteMode(bool on) {
    const char* cap = TerminalString(on ? "BE" : "BD");
    if (cap) return cap;
    // Where the entry does not list it, only a family known to honour it.
    const TerminalFamily* family = FindTerminalFamily(std::getenv("TERM"));
    if (!family || !family->BracketedPaste) return nullptr;
    return on ? "\033[?2004h" : "\033[?2004l";
}

// The entry's smkx: its cursor-key mode, and the keypad's application mode
// only where the terminal needs it.
const char* KeypadTransmit() {
    const char* smkx = TerminalString("smkx");
    // Numeric, the terminal itself tells keypad Home from keypad 7 by Num
    // Lock; in the application mode pterm sends ESC O w for both, and its
    // Num Lock key sends F1. The families that need that mode send ESC O w
    // for keypad Home with Num Lock off and 7 with it on.
    const char* (*lookup)(const char*) = [](const char* name) -> const char* { return std::getenv(name); };
    if (!smkx || NeedsApplicationKeypad(std::getenv("TERM"), lookup)) return smkx;
    char* text = S.KeypadOn;
    if (!S.KeypadOnMade) {
        size_t n = 0;
        for (const char* p = smkx; *p && n + 1 < sizeof S.KeypadOn; ++p) {
            if (p[0] == '\033' && p[1] == '=') {
                ++p;
                continue;
            }
            text[n++] = *p;
        }
        text[n] = '\0';
        S.KeypadOnMade = true;
    }
    return text[0] ? text : nullptr;
}

// Keypad transmit (the entry's key strings are sent then), and bracketed
// paste: on while the program reads keys raw. The caller sends them with
// whatever follows.
void SetKeyModes(bool on) {
    if (S.KeyModesOn == on) return;
    S.KeyModesOn = on;
    const char* keypad = on ? KeypadTransmit() : TerminalString("rmkx");
    const char* paste = PasteMode(on);
    if (keypad) WriterSend(keypad);
    if (paste) WriterSend(paste);
}

void EnterScreenModes() {
    FatalSignalScreen(true);
    const char* page = TerminalString("smcup");
    if (page) WriterSend(page);
    // The line-drawing set is made ready where the screen draws with it.
    const char* charset = TerminalUtf8() ? nullptr : TerminalString("enacs");
    if (charset) WriterSend(charset);
}

enum class Picture : uint8_t { Keep, Clear };

// The picture, the pen, the cursor and the terminal's modes as the user had them.
void LeaveScreenModes(Picture picture) {
    // The cursor goes below the picture also where the terminal has a page of
    // its own: one that takes the page switch and keeps one screen all the
    // same (screen's altscreen off, tmux's alternate-screen off, mosh) would
    // print the next line over the picture, where the hidden cursor rests.
    if (picture == Picture::Keep) ScreenShowLast();
    WriterRestore();
    SetKeyModes(false);
    // Cleared after the pen was reset, so in the terminal's own colours,
    // cursor top left; and before the page is left, since a terminal may
    // take the page switch and keep one screen all the same (screen's
    // altscreen off, tmux's alternate-screen off, mosh).
    const char* clear = TerminalString("clear");
    if (picture == Picture::Clear && clear) WriterSend(clear);
    const char* page = TerminalString("rmcup");
    if (page) WriterSend(page);
    WriterFlush();
    FatalSignalScreen(false);
}

// `when`: TCSADRAIN, or TCSANOW at an end that cannot wait for the output.
void GiveTerminalBack(Picture picture, int when) {
    if (TerminalScreenActive()) {
        LeaveScreenModes(picture);
        ScreenClose();
    }
    SetKeyModes(false);
    WriterFlush();
    if (S.InputRaw) ApplyShellModes(when);
    S.InputRaw = false;
}

// --- Ctrl-Z -------------------------------------------------------------------

// Takes the screen and the modes up again, after a stop or when someone
// else changed the terminal while the program was stopped.
void Resume() {
    if (!S.InputRaw) return;
    ApplyRawModes();
    if (TerminalScreenActive()) EnterScreenModes();
    S.KeyModesOn = false;
    SetKeyModes(true);
    WriterFlush();
    TerminalResized();  // the size may have changed meanwhile; draws everything
}

enum class Stop : uint8_t { Self, Group };

// Stops as the default action of SIGTSTP would, so the shell sees a stop by
// Ctrl-Z; back here on `fg`. Ctrl-Z read as a key stops the whole process
// group, as the terminal would have.
void StopHere(Stop who) {
    struct sigaction byDefault{}, ours{};
    sigemptyset(&byDefault.sa_mask);
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &byDefault, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    if (who == Stop::Group) {
        kill(0, SIGTSTP);
    } else {
        raise(SIGTSTP);
    }
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    // The SIGCONT that woke us is this resume, not another.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    struct timespec now{};
    sigtimedwait(&cont, nullptr, &now);
    S.PendingContinue = 0;
}

void Suspend(Stop who) {
    bool screen = TerminalScreenActive();
    if (screen) LeaveScreenModes(Picture::Keep);
    SetKeyModes(false);
    WriterFlush();
    if (S.InputRaw) ApplyShellModes(TCSADRAIN);
    StopHere(who);
    Resume();
}

}  // namespace

void TerminalRawInput() {
    ApplyRawModes();
    S.InputRaw = true;
    SetKeyModes(true);
    if (!TerminalScreenActive()) WriterFlush();  // in full-screen mode they go with the frame
}

void RestoreCookedInput() {
    if (!S.SavedShellModes || TerminalScreenActive()) return;
    SetKeyModes(false);
    WriterFlush();
    ApplyShellModes(TCSAFLUSH);
    S.InputRaw = false;
}

const sigset_t* KeyWaitMask() { return &S.WaitMask; }
int PendingEndSignal() { return S.PendingEnd; }
bool ShellModesSaved() { return S.SavedShellModes; }
uint8_t ShellEraseChar() { return S.SavedShellModes ? S.ShellModes.c_cc[VERASE] : 0; }

uint8_t ShellSignalChar(int sig) {
    if (!S.SavedShellModes) return 0;
    cc_t c = 0;
    if (sig == SIGINT) c = S.ShellModes.c_cc[VINTR];
    if (sig == SIGQUIT) c = S.ShellModes.c_cc[VQUIT];
    if (sig == SIGTSTP) c = S.ShellModes.c_cc[VSUSP];
    return c == _POSIX_VDISABLE ? 0 : c;
}

void SuspendByKey() { Suspend(Stop::Group); }

// The terminal may have stopped reading: what is written gives up after
// about a second, and the modes go back at once, which needs no output.
[[noreturn]] void EndBySignal(int sig) {
    TerminalOutputEnding();
    GiveTerminalBack(Picture::Keep, TCSANOW);
    if (sig == SIGINT) {
        TerminalOutputWrite("^C\n", 3);
        std::exit(ExitBreak);
    }
    std::exit(ExitBySignal + sig);
}

void HandleSignals() {
    if (S.PendingEnd) EndBySignal(S.PendingEnd);
    if (S.PendingStop) {
        S.PendingStop = 0;
        Suspend(Stop::Self);
    }
    if (S.PendingContinue) {
        S.PendingContinue = 0;
        Resume();
    }
    if (S.PendingResize) {
        S.PendingResize = 0;
        TerminalResized();
    }
}

// Without a controlling terminal Ctrl-C would reach no one: the terminal
// on standard input becomes ours where no other session owns it.
void TakeControllingTerminal() {
    if (tcgetsid(STDIN_FILENO) != -1) return;
    if (ioctl(STDIN_FILENO, TIOCSCTTY, 0) == 0) return;
    std::fputs("qvconfig: the terminal belongs to another session, so Ctrl+C could not stop the program; "
               "start it from the terminal's own shell\n",
               stderr);
    std::exit(ExitNoTerminal);
}

void SessionStart() {
    S.SavedShellModes = tcgetattr(STDIN_FILENO, &S.ShellModes) == 0;
    InstallHandlers();
    ArmFatalSignals(S.SavedShellModes ? &S.ShellModes : nullptr, TerminalString("rmkx"), PasteMode(false));
}

// The page, the modes and the cleared screen go out with the first frame,
// which the editor paints before it waits for a key.
void KitEnterTextMode(bool mono) {
    if (TerminalScreenActive()) return;
    ScreenOpen(mono);
    EnterScreenModes();
    TerminalRawInput();
}

void KitLeaveTextMode() { GiveTerminalBack(Picture::Keep, TCSADRAIN); }

void KitClearScreen() { GiveTerminalBack(Picture::Clear, TCSADRAIN); }
