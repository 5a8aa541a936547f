"""Every way out gives the terminal back: screen, cursor and settings."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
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


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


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
