"""Every way out gives the terminal back: screen, cursor and settings."""
import signal
import unittest

from qvterm import Session, default_image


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

    def test_normal_end_and_save_error_restore_the_terminal(self):
        for files, code in (({}, 0), ({"QV.CFG": None}, 5)):
            with self.subTest(code=code), Session(files=files) as s:
                s.wait_editor()
                s.keys("End", "Enter", "y")
                self.assertEqual(s.exit_code(), code)
                self.assertEqual(s.terminal_restored(), [])


if __name__ == "__main__":
    unittest.main()
