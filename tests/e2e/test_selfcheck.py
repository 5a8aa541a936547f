"""The program's check of its own file, on the real built program: what a
packager's strip does leaves it starting cleanly; a change to what it loads
and runs makes it warn."""
import os
import shutil
import struct
import subprocess
import unittest

from qvpty import IN_CI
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


def function_offset(path, name):
    """The file offset of a function of the program, by its symbol (nm) and the
    section that holds it."""
    symbols = subprocess.run(["nm", "--defined-only", "-C", path], capture_output=True, text=True).stdout
    address = next((int(line.split()[0], 16) for line in symbols.splitlines()
                    if line.split()[1:2] in (["T"], ["t"]) and line.split(None, 2)[2].startswith(name + "(")), None)
    if address is None:
        if IN_CI:
            raise AssertionError(f"the program has no symbol {name}")
        raise unittest.SkipTest(f"the program has no symbol {name}; a stripped build cannot say where its code is")
    with open(path, "rb") as f:
        data = f.read()
    shoff, = struct.unpack_from("<Q", data, 0x28)
    entsize, count = struct.unpack_from("<HH", data, 0x3A)
    for i in range(count):
        _, _, flags, start, offset, size = struct.unpack_from("<IIQQQQ", data, shoff + i * entsize)
        if flags & 0x4 and start <= address < start + size:  # SHF_EXECINSTR
            return offset + address - start
    raise AssertionError(f"no code section holds {name}")


def run(*command):
    subprocess.run(command, check=True, capture_output=True)


# What packagers run on a program: binutils' strip, Debian's dh_strip (which
# also keeps the debug symbols apart, behind a link), objcopy's debug strip.
def strip_all(path):
    run("strip", path)


def strip_as_dh_strip_does(path):
    run("objcopy", "--only-keep-debug", path, path + ".debug")
    run("strip", "--remove-section=.comment", "--remove-section=.note", path)
    run("objcopy", "--add-gnu-debuglink=" + path + ".debug", path)


def strip_debug(path):
    run("objcopy", "--strip-debug", path)


def a_code_byte_changed_after_a_strip(path):
    """One byte of .text, inside a function that only a failed save runs."""
    at = function_offset(path, "RuntimeError")
    strip_all(path)
    with open(path, "r+b") as f:
        f.seek(at + 8)
        byte = f.read(1)
        f.seek(at + 8)
        f.write(bytes([byte[0] ^ 0x01]))


def execute_only(path):
    change_a_text_byte(path)  # damaged, but nobody can tell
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

    def test_a_stripped_copy_starts_without_a_warning(self):
        # Bytes that are never loaded (symbols, debug sections, .comment, the
        # section table) are not covered by the seal.
        for what, prepare in (("strip", strip_all),
                              ("strip as dh_strip does it", strip_as_dh_strip_does),
                              ("objcopy --strip-debug", strip_debug),
                              ("a byte appended", append_a_byte)):
            with self.subTest(what), Session(prepare=prepare) as s:
                s.wait_editor()
                self.assertNotIn(WARNING, s.all_text())
                reaches_quit_from_item_1(s)
                self.assertEqual(s.exit_code(), 0)

    def test_a_changed_copy_warns_then_runs_normally(self):
        for what, prepare in (("a text byte changed", change_a_text_byte),
                              ("a code byte changed after a strip", a_code_byte_changed_after_a_strip)):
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
        with Session(prepare=change_a_text_byte) as s:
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
