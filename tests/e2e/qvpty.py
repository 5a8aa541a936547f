"""Runs the real qvconfig on a pseudo-terminal of its own, with standard error
kept apart, optionally under strace, and drives it to the save question.

Lighter than tmux, so a table of faults can start the program many times.
"""
import fcntl
import os
import pty
import re
import shutil
import signal
import struct
import subprocess
import termios
import threading
import time
import unittest

PROGRAM = os.environ.get("QVCONFIG", "")
TIMEOUT = float(os.environ.get("QV_E2E_TIMEOUT", "10"))
IN_CI = os.environ.get("CI", "") == "true"

UP, ENTER = b"\x1b[A", b"\r"


def cannot_run(test, why):
    """A row that cannot run here skips and says why; in CI it fails."""
    if IN_CI:
        test.fail(f"cannot run here: {why}")
    raise unittest.SkipTest(why)


def root_only(why):
    """Marks a step of a row (an arrangement, a way to start the program) that
    only root can take; `needs_root` reads the mark."""
    def mark(step):
        step.root_only = why
        return step
    return mark


def needs_root(test, *steps):
    """Skips, saying why, a row with a step that only root can take (a marked
    step, or the reason itself) when not run as root; in CI, which runs as
    root, it fails instead."""
    for step in steps:
        why = step if isinstance(step, str) else getattr(step, "root_only", None)
        if why and os.geteuid() != 0:
            cannot_run(test, f"needs root: {why}")


def needs_attach(test):
    """strace attaching to a running program: where Yama lets a debugger trace
    only its own children, that takes root."""
    try:
        with open("/proc/sys/kernel/yama/ptrace_scope") as f:
            scope = int(f.read())
    except (OSError, ValueError):
        scope = 0
    if scope >= 3:
        cannot_run(test, "strace may not attach to any program here (kernel.yama.ptrace_scope=3)")
    if scope >= 1:
        needs_root(test, f"strace attaches to a running program (kernel.yama.ptrace_scope={scope})")


def wait_until(predicate, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.02)
    raise AssertionError(f"timed out waiting for {what}")


class PtyRun:
    """One run of the program: `prefix` before the program (strace, setpriv), the
    program started as `command` (./qvconfig) from `program_dir_fd`'s directory.
    With `deaf_stderr`, standard error is a pipe that nobody reads."""

    def __init__(self, program_dir_fd, prefix=(), env=None, command=("./qvconfig",), pass_fds=(),
                 deaf_stderr=False, controlling=True):
        """`controlling`: the pseudo-terminal becomes the program's controlling
        terminal; otherwise it starts in a new session without one."""
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.err_r, err_w = os.pipe()
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color",
                       "ASAN_OPTIONS": "detect_leaks=0", "LANG": "C.UTF-8"}
        environment.update(env or {})

        def child_setup():
            # Python ignores these for itself and would pass that on; a shell does not.
            signal.signal(signal.SIGPIPE, signal.SIG_DFL)
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            os.setsid()
            if controlling:
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            os.fchdir(program_dir_fd)  # works for directories deeper than PATH_MAX

        self.proc = subprocess.Popen([*prefix, *command], stdin=slave, stdout=slave, stderr=err_w,
                                     env=environment, preexec_fn=child_setup,
                                     pass_fds=(program_dir_fd, *pass_fds))
        os.close(slave)
        os.close(err_w)
        if deaf_stderr:
            os.close(self.err_r)
            self.err_r = None
        self.out = bytearray()
        self.err = bytearray()
        self.readers = [threading.Thread(target=self._drain, args=(self.master, self.out), daemon=True)]
        if self.err_r is not None:
            self.readers.append(threading.Thread(target=self._drain, args=(self.err_r, self.err), daemon=True))
        for r in self.readers:
            r.start()

    @staticmethod
    def _drain(fd, into):
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                return
            if not chunk:
                return
            into.extend(chunk)

    def send(self, data):
        os.write(self.master, data)

    def wait_output(self, needle):
        wait_until(lambda: needle in self.out or self.proc.poll() is not None, repr(needle))
        if needle not in self.out:
            raise AssertionError(f"ended ({self.proc.returncode}) before {needle!r}; stderr: {bytes(self.err)!r}")

    def to_save_question(self):
        self.wait_output(b"Quit")
        self.send(UP + ENTER)  # the highlight wraps round to Quit
        self.wait_output(b"Save CONFIG file?")

    def finish(self):
        """Exit code (negative: the signal), the terminal's text, standard error."""
        try:
            code = self.proc.wait(timeout=TIMEOUT * 3)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
        for r in self.readers:
            r.join(timeout=2)
        os.close(self.master)
        if self.err_r is not None:
            os.close(self.err_r)
        errors = bytes(self.err).decode("utf-8", "replace")
        # A sanitized build notes its own troubles there too; they are not the program's words.
        errors = "".join(l for l in errors.splitlines(True) if not re.match(r"==\d+==", l))
        return code, bytes(self.out).decode("utf-8", "replace"), errors


def traced_by_someone(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("TracerPid:"):
                    return int(line.split()[1]) != 0
    except OSError:
        return False
    return False


class Attached:
    """strace attached to a running program (and its threads) with `options`."""

    def __init__(self, pid, options, log=os.devnull):
        self.proc = subprocess.Popen(["strace", "-f", "-qq", "-o", log, *options, "-p", str(pid)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: traced_by_someone(pid) or self.proc.poll() is not None, "strace to attach")

    def finish(self):
        try:
            self.proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def program_copy(directory_fd, name="qvconfig"):
    """Copies the built program into the directory of `directory_fd`."""
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o755, dir_fd=directory_fd)
    with open(PROGRAM, "rb") as src, os.fdopen(fd, "wb") as dst:
        shutil.copyfileobj(src, dst)
