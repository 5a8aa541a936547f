"""Old formats and broken files, through the real program."""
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


if __name__ == "__main__":
    unittest.main()
