"""Every way out gives the terminal back: screen, cursor and settings."""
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

from qvpty import PtyRun, program_copy
from qvterm import Session, default_image

ORIGINAL = default_image(o129=0x4F)
OLD_FORMAT = bytes(121)
SHAPE = re.compile(rb"\x1b\[\d* q")


def shape_reset(term):
    """The terminal's own reset of the cursor's shape: terminfo's Se."""
    return subprocess.run(["tput", "-T", term, "Se"], capture_output=True).stdout


def shape_problems(output, term="tmux-256color"):
    """Where the program changed the cursor's shape, the terminal's own reset
    comes after the last change; where it never did, no shape is sent at all."""
    reset = shape_reset(term)
    shapes = SHAPE.findall(output)
    if all(shape == reset for shape in shapes):
        return ["a shape reset was sent though the shape never changed"] if shapes else []
    if shapes[-1] != reset:
        return [f"the cursor shape was left as {shapes[-1]!r}"]
    return []


# --- the waits an ending can come at: the file there, how to get there ----------

def at_menu(s):
    s.wait_editor()


def at_line_editor(s):
    s.wait_editor()
    s.keys("Home", "Up", "Up", "Enter")
    s.wait_text("New Signature:")
    s.text("ab")
    s.wait_text("ab")


def at_save_question(s):
    s.wait_editor()
    s.keys("End", "Enter")
    s.wait_text("Save CONFIG file? [Y/n]")


def at_version_notice(s):
    s.wait_text("Press Any Key")


def damage_program(path):
    """One byte the program loads, in a text it never shows here."""
    with open(path, "r+b") as f:
        f.seek(f.read().index(b"Please make the terminal at least"))
        f.write(b"p")


def at_self_check_warning(s):
    s.wait_text("Press Any Key")


# name, the file there, how to get there, how the program copy is prepared.
WAITS = [
    ("menu", ORIGINAL, at_menu, None),
    ("line_editor", ORIGINAL, at_line_editor, None),
    ("save_question", ORIGINAL, at_save_question, None),
    ("version_notice", OLD_FORMAT, at_version_notice, None),
    ("self_check_warning", ORIGINAL, at_self_check_warning, damage_program),
]

def ending_by(sig):
    return (sig.name.lower(), 128 + sig, lambda s: s.signal(sig))


ENDINGS = [
    ("ctrl_c", 255, lambda s: s.keys("C-c")),
    ("ctrl_backslash", 131, lambda s: s.tmux("send-keys", "-H", "1c")),
    ending_by(signal.SIGTERM),
    ending_by(signal.SIGHUP),
    ending_by(signal.SIGQUIT),
]

# Every other signal whose default would end the program ends it the same way.
MORE_ENDINGS = [ending_by(sig) for sig in (
    signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
    signal.SIGXCPU, signal.SIGIO, signal.SIGPWR, signal.SIGSTKFLT)]


def save_and_end(s):
    s.wait_editor()
    s.keys("End", "Enter", "y")


# One row per way out: name, files, program preparation, how it is reached and ended,
# exit code, the file afterwards.
ROWS = [
    ("normal_end", {}, None, save_and_end, 0, default_image()),
    ("save_error", {"QV.CFG": None}, None, save_and_end, 5, "dir"),
] + [
    (f"{ending}_at_{wait}", {"QV.CFG": content}, prepare,
     (lambda reach, end: lambda s: (reach(s), end(s)))(reach, end), code, content)
    for wait, content, reach, prepare in WAITS
    for ending, code, end in ENDINGS + (MORE_ENDINGS if wait == "menu" else MORE_ENDINGS[2:3])
]

# Job control as in an interactive shell: while the program is stopped the
# shell takes its own terminal modes back, as bash does; fg brings it back.
FG_AFTER_STOP = "set -m; {program}; [ $? = 148 ] && stty $(cat stty.before) && echo stopped && fg"


def pane_is_raw(s):
    """Whether the pane's terminal reads keys one by one, unechoed."""
    tty = s.tmux("display", "-p", "#{pane_tty}").strip()
    modes = subprocess.run(["stty", "-F", tty, "-a"], capture_output=True, text=True).stdout.split()
    return "-icanon" in modes and "-echo" in modes


def process_state(pid):
    """The state letter of /proc/PID/stat (R, S, T, Z ...); X when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "X"


def gone(pid):
    return process_state(pid) in ("Z", "X")


class ExitTable(unittest.TestCase):
    """Each row judged from the recorded output and from `stty -g` before and after."""

    def judge(self, s, code, expected_file):
        self.assertEqual(s.exit_code(), code)
        self.assertEqual(s.terminal_restored(), [])
        self.assertEqual(shape_problems(s.output()), [])
        if expected_file == "dir":
            self.assertTrue(os.path.isdir(os.path.join(s.dir, "QV.CFG")))
        elif expected_file == "written":
            self.assertEqual(len(s.file() or b""), 139)
        else:
            self.assertEqual(s.file(), expected_file)

    def test_every_way_out(self):
        for name, files, prepare, drive, code, expected_file in ROWS:
            with self.subTest(row=name), Session(files=files, prepare=prepare) as s:
                drive(s)
                self.judge(s, code, expected_file)

    def test_ctrl_z_then_fg(self):
        with Session(files={"QV.CFG": ORIGINAL}, command=FG_AFTER_STOP) as s:
            s.wait_editor()
            s.keys("C-z")
            s.wait_for(lambda: s.output().count(b"\x1b[?1049h") >= 2, "the screen to come back after fg")
            out = s.output()
            first_leave = out.find(b"\x1b[?1049l")
            self.assertTrue(0 <= first_leave < out.rfind(b"\x1b[?1049h"), "the screen was not given back while stopped")
            s.wait_editor()
            s.keys("S-Right")
            s.wait_for(lambda: s.cell(5, 5).fg != 231, "the frame colour to change after fg")
            s.keys("End", "Enter", "y")
            self.judge(s, 0, default_image(o129=0x40))

    def test_ctrl_z_then_fg_at_press_any_key_reads_one_key_again(self):
        for wait, content, reach, prepare in WAITS[3:]:
            with self.subTest(wait=wait), Session(files={"QV.CFG": content}, prepare=prepare,
                                                  command=FG_AFTER_STOP) as s:
                reach(s)
                s.keys("C-z")
                s.wait_text("stopped")
                s.wait_for(lambda: pane_is_raw(s), "the terminal to be raw again after fg")
                s.keys("k")
                s.wait_editor()
                s.keys("End", "Enter", "y")
                self.judge(s, 0, "written")

    def test_ctrl_z_stops_the_whole_process_group(self):
        # A job of two processes, as a pipeline makes: the program and a sleep
        # beside it. The terminal would stop both; so does the program. The
        # shell waits for a line before fg, so the stop can be looked at.
        job = ("set -m; (sleep 60 & echo $! > sleep.pid; exec {program}); "
               "[ $? = 148 ] && stty $(cat stty.before) && echo stopped && read line && fg")
        with Session(files={"QV.CFG": ORIGINAL}, command=job) as s:
            s.wait_editor()
            sleeper = int(open(os.path.join(s.dir, "sleep.pid")).read())
            try:
                s.keys("C-z")
                s.wait_text("stopped")
                self.assertEqual(process_state(sleeper), "T", "the other process of the job is not stopped")
                s.keys("Enter")
                s.wait_editor()
                s.keys("End", "Enter", "y")
                self.judge(s, 0, "written")
            finally:
                os.kill(sleeper, signal.SIGKILL)

    def test_ctrl_z_in_the_line_editor_resets_the_cursor_shape_and_fg_sets_it_again(self):
        insert, reset = b"\x1b[4 q", shape_reset("tmux-256color")
        with Session(files={"QV.CFG": ORIGINAL}, command=FG_AFTER_STOP) as s:
            at_line_editor(s)
            s.keys("C-z")
            s.wait_for(lambda: s.output().count(b"\x1b[?1049h") >= 2, "the screen to come back after fg")
            s.wait_for(lambda: s.output().count(insert) >= 2, "the field's cursor after fg")
            out = s.output()
            stopped = out.find(b"\x1b[?1049l")
            self.assertEqual(SHAPE.findall(out[:stopped])[-1], reset, "the shape the shell got")
            self.assertEqual(SHAPE.findall(out[stopped:])[-1], insert, "the field's shape after fg")
            s.text("c")
            s.keys("Enter", "End", "Enter", "y")
            self.judge(s, 0, "written")

    def test_a_killed_pane_ends_the_program_within_a_second(self):
        with Session(files={"QV.CFG": ORIGINAL}) as s:
            at_line_editor(s)
            pid = s.pid()
            self.assertIsNotNone(pid)
            subprocess.run(["tmux", "-S", s.socket, "kill-pane"], check=True, capture_output=True)
            deadline = time.monotonic() + 1.0
            while not gone(pid) and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertTrue(gone(pid), "the program outlived its terminal by more than a second")
            self.assertEqual(s.file(), ORIGINAL)


def capability(term, name):
    """A capability of the terminal's entry as tput sends it."""
    return subprocess.run(["tput", "-T", term, name], capture_output=True).stdout


def failed_end(term, shape_changed):
    """What a crash must send: the pen, the character set and the cursor, its
    shape where the program changed it, the key and paste modes off, the
    full-screen page left; no clearing."""
    pen = b"".join(capability(term, c) for c in ("sgr0", "rmacs", "op", "cnorm"))
    shape = capability(term, "Se") if shape_changed else b""
    return pen + shape + capability(term, "rmkx") + capability(term, "BD") + capability(term, "rmcup")


FATAL_SIGNALS = (signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGTRAP,
                 signal.SIGSYS, signal.SIGABRT)
# The sanitized build's own handlers of SEGV, BUS and FPE stand aside here, so
# that the signal meets the program's handler as in a release build.
SANITIZER_ASIDE = {"ASAN_OPTIONS": "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0"}


def sanitized():
    """Whether the program under test is the sanitized build: it calls AddressSanitizer's runtime."""
    with open(os.environ.get("QVCONFIG", ""), "rb") as f:
        return b"__asan_init" in f.read()


class Crashes(unittest.TestCase):
    """A crash gives the terminal back, and the program still dies of its signal."""

    def crash(self, s, sig, expected):
        """Sends `sig` and returns the exit code and what reached the terminal after it."""
        s.wait_for(lambda: s.pid() is not None, "the program to run")
        time.sleep(0.2)  # the last frame is out
        before = len(s.output())
        s.signal(sig)
        code = s.exit_code()
        # tmux records the last bytes a little after the end.
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline and expected not in s.output()[before:]:
            time.sleep(0.05)
        return code, s.output()[before:]

    def assertSentFirst(self, sent, expected):
        """The program's bytes come first; after them only words (the shell's, a report)."""
        self.assertEqual(sent[:len(expected)], expected)
        self.assertNotIn(b"\x1b", sent[len(expected):])

    def test_a_fatal_signal_gives_the_terminal_back_and_ends_the_program_with_it(self):
        term = "tmux-256color"
        key_modes_off = capability(term, "rmkx") + capability(term, "BD")
        rows = [(sig.name, sig, at_menu, failed_end(term, False)) for sig in FATAL_SIGNALS] + [
            ("SIGSEGV in the line editor", signal.SIGSEGV, at_line_editor, failed_end(term, True)),
            ("SIGSEGV at the version notice", signal.SIGSEGV, at_version_notice, key_modes_off),
        ]
        for name, sig, reach, expected in rows:
            content = OLD_FORMAT if reach is at_version_notice else ORIGINAL
            with self.subTest(row=name), Session(files={"QV.CFG": content}, env=SANITIZER_ASIDE) as s:
                reach(s)
                code, sent = self.crash(s, sig, expected)
                self.assertEqual(code, 128 + sig)
                self.assertEqual(s.terminal_restored(), [])
                self.assertEqual(shape_problems(s.output()), [])
                self.assertSentFirst(sent, expected)
                self.assertEqual(s.file(), content)

    def test_a_sanitizer_still_reports_the_signal_after_the_terminal_is_given_back(self):
        expected = failed_end("tmux-256color", True)
        with Session(files={"QV.CFG": ORIGINAL}) as s:
            at_line_editor(s)
            code, sent = self.crash(s, signal.SIGSEGV, expected)
            self.assertEqual(s.terminal_restored(), [])
            self.assertEqual(sent[:len(expected)], expected)  # then the report, in colour
            if sanitized():
                self.assertIn(b"ERROR: AddressSanitizer: SEGV", sent)
                self.assertEqual(code, 1)
            else:
                self.assertEqual(code, 128 + signal.SIGSEGV)

    def test_a_crash_on_a_terminal_that_stopped_reading_ends_within_two_seconds(self):
        directory = tempfile.mkdtemp(prefix="qv-stalled-")
        master, slave = pty.openpty()
        proc = None
        try:
            fd = os.open(directory, os.O_RDONLY)
            program_copy(fd)
            os.close(fd)
            size = lambda rows: fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
            size(25)
            shell_modes = termios.tcgetattr(slave)

            def child_setup():
                os.setsid()
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)

            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color", "LANG": "C.UTF-8",
                   **SANITIZER_ASIDE}
            proc = subprocess.Popen(["./qvconfig"], cwd=directory, stdin=slave, stdout=slave, stderr=slave,
                                    env=env, preexec_fn=child_setup)
            shown, deadline = b"", time.monotonic() + 10
            while b"Quit" not in shown and time.monotonic() < deadline:
                if select.select([master], [], [], 0.1)[0]:
                    shown += os.read(master, 65536)
            self.assertIn(b"Quit", shown)
            # Nobody reads from here on; each resize draws the whole screen again.
            for i in range(300):
                size(24 + i % 2)
                proc.send_signal(signal.SIGWINCH)
                time.sleep(0.002)
            # Stalled: the terminal holds a full buffer that nobody reads, and
            # the program has stopped adding to it.
            unread = lambda: struct.unpack("i", fcntl.ioctl(master, termios.FIONREAD, b"\0\0\0\0"))[0]
            deadline, last = time.monotonic() + 5, -1
            while unread() != last and time.monotonic() < deadline:
                last = unread()
                time.sleep(0.2)
            self.assertGreaterEqual(unread(), 2048, "the output never stalled")
            started = time.monotonic()
            proc.send_signal(signal.SIGSEGV)
            self.assertEqual(proc.wait(timeout=10), -signal.SIGSEGV)
            self.assertLess(time.monotonic() - started, 2.0)
            self.assertEqual(termios.tcgetattr(slave), shell_modes)
        finally:
            if proc and proc.poll() is None:
                proc.kill()
                proc.wait()
            os.close(master)
            os.close(slave)
            shutil.rmtree(directory, ignore_errors=True)

    def test_a_small_stack_is_enough_for_a_save(self):
        with Session(files={"QV.CFG": ORIGINAL}, prefix="prlimit --stack=131072") as s:
            s.wait_editor()
            s.keys("S-Right")
            s.wait_for(lambda: s.cell(5, 5).fg != 231, "the frame colour to change")
            s.keys("End", "Enter", "y")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file(), default_image(o129=0x40))
            self.assertEqual(s.terminal_restored(), [])


class WaysOut(unittest.TestCase):
    def test_ctrl_c_in_the_editor_ends_with_255_and_no_save(self):
        original = default_image(o129=0x4F)
        with Session(files={"QV.CFG": original}) as s:
            s.wait_editor()
            s.keys("S-Right", "C-c")
            self.assertEqual(s.exit_code(), 255)
            self.assertEqual(s.file(), original)
            self.assertIn("^C", s.all_text())
            self.assertEqual(s.terminal_restored(), [])

    def test_ctrl_c_in_the_line_editor_ends_with_255(self):
        with Session() as s:
            s.wait_editor()
            s.keys("Home", "Up", "Up", "Enter")
            s.wait_text("New Signature:")
            s.text("abc")
            s.keys("C-c")
            self.assertEqual(s.exit_code(), 255)
            self.assertIsNone(s.file())
            self.assertEqual(s.terminal_restored(), [])

    def test_ctrl_c_at_the_version_notice_ends_with_255(self):
        with Session(files={"QV.CFG": bytes(121)}) as s:
            s.wait_text("Press Any Key")
            s.keys("C-c")
            self.assertEqual(s.exit_code(), 255)
            self.assertEqual(s.terminal_restored(), [])

    def test_signals_end_at_once_without_saving(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name), Session() as s:
                s.wait_editor()
                s.keys("S-Right")
                s.wait_for(lambda: s.cell(5, 5).fg != 87, "the frame colour to change")
                s.signal(sig)
                self.assertEqual(s.exit_code(), 128 + sig)
                self.assertIsNone(s.file())
                self.assertEqual(s.terminal_restored(), [])

    def test_without_a_controlling_terminal_the_program_takes_its_own_and_ctrl_c_works(self):
        directory = tempfile.mkdtemp(prefix="qv-ctty-")
        fd = os.open(directory, os.O_RDONLY)
        try:
            program_copy(fd)
            run = PtyRun(fd, controlling=False)
            run.wait_output(b"Quit")
            run.send(b"\x03")
            code, shown, errors = run.finish()
            self.assertEqual(code, 255, errors)
            self.assertIn("^C", shown)
        finally:
            os.close(fd)
            shutil.rmtree(directory, ignore_errors=True)

    def test_a_terminal_of_another_session_is_refused_before_anything_is_drawn(self):
        with Session(files={"QV.CFG": ORIGINAL}, command="setsid -w {program}") as s:
            self.assertEqual(s.exit_code(), 1)
            said = [line for line in s.tmux("capture-pane", "-p", "-J", "-S", "-").split("\n")
                    if line.strip() and not line.startswith("Pane is dead")]
            self.assertEqual(len(said), 1, said)
            self.assertTrue(said[0].startswith("qvconfig: "), said[0])
            self.assertNotIn(b"\x1b[?1049h", s.output())
            self.assertEqual(s.file(), ORIGINAL)
            self.assertEqual(s.terminal_restored(), [])

    def test_normal_end_and_save_error_restore_the_terminal(self):
        for files, code in (({}, 0), ({"QV.CFG": None}, 5)):
            with self.subTest(code=code), Session(files=files) as s:
                s.wait_editor()
                s.keys("End", "Enter", "y")
                self.assertEqual(s.exit_code(), code)
                self.assertEqual(s.terminal_restored(), [])


if __name__ == "__main__":
    unittest.main()
