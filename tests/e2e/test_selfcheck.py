"""The program's check of its own file, on the real built program."""
import os
import shutil
import subprocess
import unittest

from qvterm import Session

WARNING = "Warning: this program file has been altered or damaged."
NEVER_SHOWN = b"Please make the terminal at least"  # only on a terminal that is too small


def change_a_text_byte(path):
    data = bytearray(open(path, "rb").read())
    at = data.find(NEVER_SHOWN)
    assert at >= 0, "the text is not in the program"
    data[at] ^= 0x20
    open(path, "wb").write(bytes(data))


def append_a_byte(path):
    with open(path, "ab") as f:
        f.write(b"\0")


def strip_it(path):
    subprocess.run(["strip", path], check=True)


def execute_only(path):
    append_a_byte(path)  # damaged, but nobody can tell
    os.chmod(path, 0o711)
    os.chmod(os.path.dirname(path), 0o755)


def reaches_quit_from_item_1(s):
    """Ten Downs from item 1 land on Quit; from anywhere else they do not."""
    s.keys(*["Down"] * 10, "Enter")
    s.wait_text("Save CONFIG file? [Y/n]")
    s.keys("n")


class SelfCheck(unittest.TestCase):
    def test_the_built_program_starts_without_a_warning(self):
        with Session() as s:
            s.wait_editor()
            self.assertNotIn(WARNING, s.all_text())
            reaches_quit_from_item_1(s)
            self.assertEqual(s.exit_code(), 0)

    def test_a_changed_copy_warns_then_runs_normally(self):
        for what, prepare in (("a text byte changed", change_a_text_byte),
                              ("a byte appended", append_a_byte),
                              ("stripped", strip_it)):
            with self.subTest(what), Session(prepare=prepare) as s:
                s.wait_text(WARNING)
                lines = s.lines()
                at = next(i for i, line in enumerate(lines) if WARNING in line)
                self.assertEqual(lines[at + 1].strip(), "")
                self.assertEqual(lines[at + 2].strip(), "Press Any Key")
                self.assertNotIn(b"\x1b[?1049h", s.output(), "the warning came after the screen was set up")
                s.keys("Up")  # the whole escape sequence is the one key, and it is thrown away
                s.wait_editor()
                reaches_quit_from_item_1(s)
                self.assertEqual(s.exit_code(), 0)
                self.assertIsNone(s.file())
                self.assertEqual(s.terminal_restored(), [])

    def test_ctrl_c_at_the_warning_ends_with_255(self):
        with Session(prepare=append_a_byte) as s:
            s.wait_text("Press Any Key")
            s.keys("C-c")
            self.assertEqual(s.exit_code(), 255)
            self.assertIn("^C", s.all_text())
            self.assertNotIn("Tagline Window Frame", s.all_text())
            self.assertEqual(s.terminal_restored(), [])

    def test_an_execute_only_file_is_not_checked(self):
        if os.getuid() != 0 or not shutil.which("setpriv"):
            if os.environ.get("CI") == "true":
                self.fail("needs root and setpriv to run the program as another user")
            self.skipTest("needs root and setpriv to run the program as another user")
        nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups"
        with Session(prepare=execute_only, prefix=nobody) as s:
            s.wait_editor()
            self.assertNotIn(WARNING, s.all_text())
            reaches_quit_from_item_1(s)
            self.assertEqual(s.exit_code(), 0)


if __name__ == "__main__":
    unittest.main()
