"""Terminal descriptions written by hand: the user's own TERMINFO directory
can hold any string. Each entry is built with tic inside the test, in its
own temporary TERMINFO directory, on top of xterm-256color."""
import os
import shutil
import subprocess
import tempfile
import unittest

from qvpty import cannot_run
from qvterm import Session

# Where a number goes, each of these pops a string: the terminfo library
# takes the number for a pointer.
ENTRIES = {
    "xterm-qv-setaf": r"setaf=\E[38;5;%p1%sm",
    "xterm-qv-cup": r"cup=\E[%p1%s;%p2%sH",
    "xterm-qv-ss": r"Ss=\E[%p1%s q",
    "xterm-qv-bel": r"bel=^G$<2000>",
}


class HandMadeEntries(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.terminfo = tempfile.mkdtemp(prefix="qv-terminfo-")
        cls.addClassCleanup(shutil.rmtree, cls.terminfo, ignore_errors=True)
        if not shutil.which("tic"):
            return
        source = os.path.join(cls.terminfo, "entries.src")
        with open(source, "w") as f:
            for name, capability in ENTRIES.items():
                f.write(f"{name}|a hand-made entry,\n\t{capability}, use=xterm-256color,\n")
        subprocess.run(["tic", "-x", "-o", cls.terminfo, source], check=True, capture_output=True)

    def session(self, term, **options):
        if not shutil.which("tic"):
            cannot_run(self, "tic (ncurses-bin) is not installed")
        return Session(env={"TERMINFO": self.terminfo, "TERM": term}, **options)

    def test_colours_that_pop_a_string_count_as_absent(self):
        with self.session("xterm-qv-setaf") as s:
            s.wait_editor()
            s.keys("End", "Enter", "n")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.terminal_restored(), [])
            out = s.output()
            self.assertNotIn(b"\x1b[38;5;", out, "a foreground sent without setaf")
            self.assertIn(b"48;5;19m", out, "the backgrounds are still there")

    def test_a_cursor_address_that_pops_a_string_is_refused_as_a_missing_one(self):
        with self.session("xterm-qv-cup") as s:
            self.assertEqual(s.exit_code(), 1)
            said = [line for line in s.tmux("capture-pane", "-p", "-J", "-S", "-").split("\n")
                    if line.strip() and not line.startswith("Pane is dead")]
            self.assertEqual(len(said), 1, said)
            self.assertIn("'xterm-qv-cup' cannot move the cursor", said[0])
            self.assertNotIn(b"\x1b[?1049h", s.output())
            self.assertEqual(s.terminal_restored(), [])

    def test_a_cursor_shape_that_pops_a_string_falls_back_to_the_known_one(self):
        with self.session("xterm-qv-ss") as s:
            s.wait_editor()
            s.keys("Home", "Up", "Up", "Enter")
            s.wait_text("New Signature:")
            s.wait_for(lambda: b"\x1b[4 q" in s.output(), "the xterm family's insert cursor")
            s.text("ab")
            s.wait_text("ab")
            s.keys("Enter", "End", "Enter", "n")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.terminal_restored(), [])
            self.assertNotIn(b"%", s.output())

    def test_a_padded_bell_reaches_the_terminal_without_its_delay(self):
        with self.session("xterm-qv-bel") as s:
            s.wait_editor()
            s.keys("Home", "Up", "Up", "Enter")
            s.wait_text("New Signature:")
            s.keys("Home", "Left")  # refused at the first column: a bell
            s.text("ab")
            s.wait_text("ab")
            field = next(line for line in s.lines() if "New Signature:" in line)
            self.assertNotIn("$<", field)
            self.assertIn(b"\x07", s.output())
            self.assertNotIn(b"$<", s.output())
            s.keys("Enter", "End", "Enter", "n")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.terminal_restored(), [])


if __name__ == "__main__":
    unittest.main()
