"""A terminal that stops reading (a frozen link): the program's output fills
the pseudo-terminal. It must neither spin nor stop hearing the signals that
end it, and it must still give the terminal's modes back."""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from qvpty import PROGRAM, TIMEOUT, cannot_run, program_copy

NOBODY = 65534

SIZES = [(25, 80), (30, 100)]


def set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def unread(fd):
    """Bytes the program wrote that nobody has read."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


CSI = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]")


def cut_sequences(out):
    """Control sequences that another began before they ended."""
    return [out[i:i + 16] for i in range(len(out)) if out.startswith(b"\x1b[", i) and not CSI.match(out, i)]


class StalledTerminal(unittest.TestCase):
    def run_stalled(self, nonblocking=False, openable=True):
        """Starts the program, reads until the editor shows, then stops reading
        and changes the size until the program's output has filled the terminal.
        `nonblocking`: someone else set O_NONBLOCK on the terminal, which its
        descriptors share with the program's standard input and output.
        `openable`: False runs the program as nobody with standard output on a
        terminal of root's that it may not open, and standard input (its
        controlling terminal) on another one."""
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("QVCONFIG does not name the built program")
        prefix = []
        if not openable:
            if os.geteuid() != 0 or not shutil.which("setpriv"):
                cannot_run(self, "running the program as another user needs root and setpriv")
            prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
        directory = tempfile.mkdtemp(prefix="qv-stalled-")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        os.chmod(directory, 0o755)
        dir_fd = os.open(directory, os.O_RDONLY)
        self.addCleanup(os.close, dir_fd)
        program_copy(dir_fd)
        self.master, screen = pty.openpty()
        self.addCleanup(os.close, self.master)
        self.addCleanup(os.close, screen)
        keys = screen
        if not openable:
            os.chmod(os.ttyname(screen), 0o600)
            keys_master, keys = pty.openpty()
            self.addCleanup(os.close, keys_master)
            self.addCleanup(os.close, keys)
        set_size(screen, *SIZES[0])
        set_size(keys, *SIZES[0])
        if nonblocking:
            fcntl.fcntl(screen, fcntl.F_SETFL, fcntl.fcntl(screen, fcntl.F_GETFL) | os.O_NONBLOCK)
        self.flags = fcntl.fcntl(screen, fcntl.F_GETFL)
        self.modes = termios.tcgetattr(keys)
        self.screen, self.keys = screen, keys

        def child_setup():
            signal.signal(signal.SIGPIPE, signal.SIG_DFL)
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color",
                       "ASAN_OPTIONS": "detect_leaks=0", "LANG": "C.UTF-8"}
        proc = subprocess.Popen([*prefix, "./qvconfig"], cwd=directory, stdin=keys, stdout=screen,
                                stderr=subprocess.DEVNULL, env=environment, preexec_fn=child_setup)
        self.addCleanup(lambda: (proc.poll() is None and proc.kill(), proc.wait()))
        shown = bytearray()
        deadline = time.monotonic() + TIMEOUT
        while b"Quit" not in shown and time.monotonic() < deadline and proc.poll() is None:
            if select.select([self.master], [], [], 0.05)[0]:
                shown += os.read(self.master, 65536)
        self.assertIn(b"Quit", shown, "the editor never showed")
        # Nobody reads from here on; each new size (SIGWINCH comes from the
        # controlling terminal) draws the whole screen again.
        for i in range(300):
            set_size(keys, *SIZES[(i + 1) % 2])
            time.sleep(0.002)
        time.sleep(0.5)
        self.assertIsNone(proc.poll(), "the program ended by itself")
        self.assertGreater(unread(self.master), 2048, "the output never filled the terminal")
        return proc

    def check_stalled_then_ended_by_sigterm(self, **how):
        proc = self.run_stalled(**how)
        before = cpu_seconds(proc.pid)
        time.sleep(2)
        used = cpu_seconds(proc.pid) - before
        self.assertLess(used, 0.2, f"{used:.2f} s of processor time in 2 s while the terminal was stalled")
        sent = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        try:
            code = proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            self.fail("SIGTERM did not end the program within 2 s")
        self.assertLess(time.monotonic() - sent, 2)
        self.assertEqual(code, 128 + signal.SIGTERM)
        self.assertEqual(termios.tcgetattr(self.keys), self.modes, "the terminal's modes were not given back")
        self.assertEqual(fcntl.fcntl(self.screen, fcntl.F_GETFL), self.flags,
                         "the terminal's descriptor flags changed")

    def test_a_terminal_that_reads_again_during_the_end_gets_all_of_it_back(self):
        proc = self.run_stalled()
        proc.send_signal(signal.SIGTERM)
        time.sleep(0.2)
        out = bytearray()
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            if select.select([self.master], [], [], 0.05)[0]:
                out += os.read(self.master, 65536)
            elif proc.poll() is not None:
                break
        self.assertEqual(proc.wait(timeout=1), 128 + signal.SIGTERM)
        # The frame the end came in goes out whole, then everything is reset.
        self.assertEqual(cut_sequences(bytes(out)), [])
        self.assertGreater(out.rfind(b"\x1b[?1049l"), out.rfind(b"\x1b[?1049h"), "the alternate screen was not left")
        self.assertGreater(out.rfind(b"\x1b[?25h"), out.rfind(b"\x1b[?25l"), "the cursor was left hidden")
        self.assertEqual(termios.tcgetattr(self.keys), self.modes)

    def test_blocking_terminal(self):
        self.check_stalled_then_ended_by_sigterm()

    def test_terminal_left_nonblocking_by_another_program(self):
        self.check_stalled_then_ended_by_sigterm(nonblocking=True)

    def test_terminal_the_program_may_not_open_itself(self):
        # It writes to standard output itself: a blocking write there is cut
        # short by the signal, and during the end by a timer.
        self.check_stalled_then_ended_by_sigterm(openable=False)


if __name__ == "__main__":
    unittest.main()
