"""Old formats and broken files, through the real program."""
import base64
import os
import unittest

from qvterm import Session, default_image


def old_file(size, style_flag=None):
    data = bytearray(size)
    data[0:6] = b"\x05Old!!"
    for i in range(51, 115):
        data[i] = i  # the reserved block, carried over as it is
    data[115:121] = bytes([0x1F, 0x4E, 0x70, 0x0A, 0x0B, 0x01])
    if style_flag is not None:
        data[121] = style_flag
    return bytes(data)


class OldFormats(unittest.TestCase):
    def convert(self, content, version, qwk):
        with Session(files={"QV.CFG": content}) as s:
            s.wait_text(f"Version {version} Config File Read")
            lines = s.lines()
            at = next(i for i, line in enumerate(lines) if "Config File Read" in line)
            self.assertEqual(lines[at + 1].strip(), "")
            self.assertEqual(lines[at + 2].strip(), "Press Any Key")
            s.keys("Up")  # the whole escape sequence is the one key
            s.wait_editor()
            frame = s.cell(5, 5)
            self.assertEqual((frame.fg, frame.bg), (231, 19))  # white on blue, from the file
            self.assertEqual(s.cell(7, 11).bg, 124)  # item 1 highlighted in the file's red
            s.keys("End", "Enter", "Enter")
            self.assertEqual(s.exit_code(), 0)
            expected = bytearray(default_image())
            expected[51:115] = content[51:115]
            expected[41:51] = content[41:51]
            expected[129:135] = content[115:121]
            expected[137] = qwk
            self.assertEqual(s.file(), bytes(expected))

    def test_version_100(self):
        self.convert(old_file(121), "1.00", 1)

    def test_version_110_not_qwk(self):
        self.convert(old_file(122, style_flag=1), "1.10", 0)


class BrokenFiles(unittest.TestCase):
    def test_a_short_file_ends_with_error_100_before_the_editor(self):
        with Session(files={"QV.CFG": bytes(50)}) as s:
            self.assertEqual(s.exit_code(), 100)
            self.assertIn("Runtime error 100 at 1A2F:0209.", s.all_text())
            self.assertNotIn(b"\x1b[?1049h", s.output())
            self.assertEqual(s.file(), bytes(50))

    def test_a_directory_named_like_the_file_fails_the_save_with_error_5(self):
        with Session(files={"QV.CFG": None}) as s:
            s.wait_editor()
            s.keys("End", "Enter", "y")
            self.assertEqual(s.exit_code(), 5)
            self.assertIn("Runtime error 005 at", s.all_text())
            self.assertEqual(s.terminal_restored(), [])

    def test_a_signature_full_of_control_bytes_cannot_reach_the_terminal(self):
        image = bytearray(default_image())
        image[115:129] = bytes([13]) + b"\x1b[2J\x07\x9b31m\x1b]0;x"
        with Session(files={"QV.CFG": bytes(image)}) as s:
            s.wait_editor()
            s.keys("End", "Up", "Enter")  # the signature prompt shows the old signature
            s.wait_text("New Signature:")
            out = s.output()
            self.assertNotIn(b"\x1b[2J", out)
            self.assertNotIn(b"\x1b]0;x", out)
            self.assertNotIn(b"\x07", out)
            s.keys("Escape")


# The probe's directory: a window title, a clipboard write (OSC 52), the
# shell's colour, a forged line and two bytes that are no UTF-8.
CLIPBOARD = base64.b64encode(b"rm -rf ~\n")
HOSTILE = (b"inj\x1b]0;TITLE\x07\x1b]52;c;" + CLIPBOARD + b"\x07\x1b[31mRED\r\nqvconfig: saved OK\xff\xfe")
HOSTILE_SHOWN = (b"inj\\033]0;TITLE\\a\\033]52;c;" + CLIPBOARD +
                 b"\\a\\033[31mRED\\r\\nqvconfig: saved OK\\377\\376")
MULLER = "M\u00fcller".encode()


def in_directory(name, files):
    """Puts the program copy, and `files`, in a directory `name` of the scratch
    directory; the copy's old place becomes a link to it, which the program follows."""
    def prepare(program):
        directory = os.path.join(os.path.dirname(program).encode(), name)
        os.mkdir(directory)
        os.rename(program, os.path.join(directory, b"qvconfig"))
        os.symlink(os.path.join(directory, b"qvconfig"), program)
        for file, content in files.items():
            path = os.path.join(directory, file.encode())
            if content is None:
                os.mkdir(path)
            else:
                with open(path, "wb") as f:
                    f.write(content)
    return prepare


class NamesFromOutside(unittest.TestCase):
    """The path in the error line reaches the terminal quoted: none of its
    bytes commands it, whatever the directory is called."""

    def test_the_path_of_a_short_file_is_quoted(self):
        short = "too short to be a configuration file (50 bytes)"
        rows = [  # what, directory, locale, how the directory is shown, quoted
            ("the probe's directory", HOSTILE, "C.UTF-8", HOSTILE_SHOWN, True),
            ("the probe's directory, C locale", HOSTILE, "C", HOSTILE_SHOWN, True),
            ("Müller", MULLER, "C.UTF-8", MULLER, False),
            ("Müller, C locale", MULLER, "C", b"M\\303\\274ller", True),
        ]
        for what, directory, locale, shown, quoted in rows:
            prepare = in_directory(directory, {"QV.CFG": bytes(50)})
            with self.subTest(what), Session(prepare=prepare, env={"LC_ALL": locale}) as s:
                self.assertEqual(s.exit_code(), 100)
                path = s.dir.encode() + b"/" + shown + b"/QV.CFG"
                if quoted:
                    path = b'"' + path + b'"'
                expected = (b"Runtime error 100 at 1A2F:0209.\r\n"
                            b"qvconfig: " + path + b": " + short.encode() + b"\r\n")
                s.wait_for(lambda: s.output().endswith(b"bytes)\r\n"), "the error line")
                self.assertEqual(s.output(), expected)  # every byte that reached the terminal
                self.assertNotEqual(s.tmux("display", "-p", "#{pane_title}").strip(), "TITLE")

    def test_the_path_of_a_failed_save_is_quoted(self):
        prepare = in_directory(HOSTILE, {"QV.CFG": None})
        with Session(prepare=prepare, env={"LC_ALL": "C.UTF-8"}) as s:
            s.wait_editor()
            s.keys("End", "Enter", "y")
            self.assertEqual(s.exit_code(), 5)
            line = b'qvconfig: "' + s.dir.encode() + b"/" + HOSTILE_SHOWN + b'/QV.CFG": is a directory\r\n'
            s.wait_for(lambda: s.output().endswith(b"directory\r\n"), "the error line")
            self.assertTrue(s.output().endswith(b"Runtime error 005 at 1A2F:0352.\r\n" + line), s.output()[-400:])
            self.assertEqual(s.terminal_restored(), [])


if __name__ == "__main__":
    unittest.main()
