#include "terminal/terminal_output.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "terminal/terminal_session.h"
#include "terminal/terminal_writer.h"

namespace {

constexpr long EndTimeMs = 1000;
constexpr long EndTickUs = 100000;

struct OutputState {
    int Out = STDOUT_FILENO;
    bool OwnDescriptor = false;
    bool Ending = false;
    bool GaveUp = false;
    struct timespec EndDeadline{};
};
OutputState S;

constexpr int OwnFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// The terminal by its name, where the user may open it.
int OpenByName(dev_t terminal) {
    char name[256];
    if (ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) return -1;
    int fd = open(name, OwnFlags);
    struct stat st{};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == terminal) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// The controlling terminal, when it is the same one: it opens also where the
// terminal's own name does not (a terminal of another user, after su).
int OpenControlling(dev_t terminal) {
#ifdef TIOCGDEV
    int fd = open("/dev/tty", OwnFlags);
    unsigned int device = 0;
    if (fd >= 0 && ioctl(fd, TIOCGDEV, &device) == 0 && static_cast<dev_t>(device) == terminal) return fd;
    if (fd >= 0) close(fd);
#else
    (void)terminal;
#endif
    return -1;
}

// Milliseconds left of the end's time; -1 outside the end.
long EndTimeLeft() {
    if (!S.Ending) return -1;
    struct timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long ms = (S.EndDeadline.tv_sec - now.tv_sec) * 1000 + (S.EndDeadline.tv_nsec - now.tv_nsec) / 1000000;
    return ms > 0 ? ms : 0;
}

// Waits until the terminal takes more, or a signal comes. False when the
// end's time ran out or the wait failed.
bool WaitForRoom() {
    long left = EndTimeLeft();
    if (left == 0) return false;
    struct pollfd pfd{S.Out, POLLOUT, 0};
    struct timespec timeout{left / 1000, (left % 1000) * 1000000L};
    int r = ppoll(&pfd, 1, left < 0 ? nullptr : &timeout, KeyWaitMask());
    return r > 0 || (r < 0 && errno == EINTR);
}

// One write. The program's own descriptor never blocks. Standard output,
// the shell's, may: there the write sleeps with the end signals let through,
// so that one of them cuts it short, and during the end a timer's SIGALRM
// does so every tenth of a second.
ssize_t WriteSome(const char* bytes, size_t count) {
    if (S.OwnDescriptor) return write(S.Out, bytes, count);
    sigset_t kept;
    sigprocmask(SIG_SETMASK, KeyWaitMask(), &kept);
    ssize_t n = -1;
    errno = EINTR;
    if (S.Ending || !PendingEndSignal()) n = write(S.Out, bytes, count);
    int error = errno;
    sigprocmask(SIG_SETMASK, &kept, nullptr);
    errno = error;
    return n;
}

}  // namespace

void TerminalOutputOpen() {
    struct stat out{};
    if (S.OwnDescriptor || fstat(STDOUT_FILENO, &out) != 0 || !S_ISCHR(out.st_mode)) return;
    int fd = OpenByName(out.st_rdev);
    if (fd < 0) fd = OpenControlling(out.st_rdev);
    if (fd < 0) return;
    S.Out = fd;
    S.OwnDescriptor = true;
}

int TerminalOwnDescriptor() { return S.OwnDescriptor ? S.Out : -1; }

void TerminalOutputEnding() {
    if (S.Ending) return;
    S.Ending = true;
    if (!S.OwnDescriptor) {
        struct itimerval tick{{0, EndTickUs}, {0, EndTickUs}};
        setitimer(ITIMER_REAL, &tick, nullptr);
    }
    clock_gettime(CLOCK_MONOTONIC, &S.EndDeadline);
    S.EndDeadline.tv_sec += EndTimeMs / 1000;
    S.EndDeadline.tv_nsec += (EndTimeMs % 1000) * 1000000L;
    if (S.EndDeadline.tv_nsec >= 1000000000L) {
        S.EndDeadline.tv_sec += 1;
        S.EndDeadline.tv_nsec -= 1000000000L;
    }
}

void TerminalOutputWrite(const char* bytes, size_t count) {
    int endBy = 0;
    size_t done = 0;
    while (done < count && !S.GaveUp) {
        ssize_t n = WriteSome(bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            if (!WaitForRoom()) {
                S.GaveUp = S.Ending;
                break;
            }
        } else if (n == 0 || errno != EINTR) {
            break;  // the terminal is gone; the key reader will notice
        }
        if (EndTimeLeft() == 0) {
            S.GaveUp = true;
        } else if (!S.Ending && PendingEndSignal()) {
            // What this write holds still goes out, within the end's time,
            // so that no sequence is cut in two; then the end begins.
            endBy = PendingEndSignal();
            TerminalOutputEnding();
        }
    }
    if (endBy) {
        WriterForget();
        EndBySignal(endBy);
    }
}
