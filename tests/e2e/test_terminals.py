"""Terminal types: refusing the unusable ones, the end on each kind, 16 colours."""
import re
import unittest

from qvterm import SGR, Session

FIX = "such as xterm-256color"


def append_a_byte(path):
    with open(path, "ab") as f:
        f.write(b"\0")


class Refused(unittest.TestCase):
    def test_a_terminal_that_cannot_show_the_screen_ends_with_one_line(self):
        cases = [  # what, environment, prefix, words the line must hold
            ("dumb", {"TERM": "dumb"}, "", "'dumb' cannot move the cursor"),
            ("unknown", {"TERM": "no-such-terminal"}, "", "unknown terminal type 'no-such-terminal'"),
            ("empty", {"TERM": ""}, "", "TERM is not set"),
            ("unset", {}, "env -u TERM", "TERM is not set"),
        ]
        for what, env, prefix, words in cases:
            # An old file and a damaged program: both would wait for a key first.
            with self.subTest(what), Session(env=env, prefix=prefix, files={"QV.CFG": bytes(121)},
                                             prepare=append_a_byte) as s:
                self.assertEqual(s.exit_code(), 1)
                said = [line for line in s.tmux("capture-pane", "-p", "-J", "-S", "-").split("\n")
                        if line.strip() and not line.startswith("Pane is dead")]
                self.assertEqual(len(said), 1, said)
                self.assertIn(words, said[0])
                self.assertIn(FIX, said[0])
                self.assertTrue(said[0].startswith("qvconfig: "), said[0])
                self.assertEqual(s.file(), bytes(121))


if __name__ == "__main__":
    unittest.main()
