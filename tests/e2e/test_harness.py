"""The harness keeps to its own places: a session's tmux server leaves
nothing in tmux's shared socket directory, where every dead server's socket
would stay behind."""
import os
import shutil
import tempfile
import unittest
from unittest import mock

from qvterm import Session


class TmuxSockets(unittest.TestCase):
    def test_a_session_leaves_no_socket_behind(self):
        shared = tempfile.mkdtemp(prefix="qv-tmux-shared-")  # stands in for /tmp/tmux-UID's parent
        self.addCleanup(shutil.rmtree, shared, ignore_errors=True)
        with mock.patch.dict(os.environ, {"TMUX_TMPDIR": shared}):
            with Session() as s:
                s.wait_editor()
                s.keys("End", "Enter")
                s.wait_text("Save CONFIG file? [Y/n]")
                s.keys("n")
                self.assertEqual(s.exit_code(), 0)
                during = [os.path.join(d, n) for d, _, names in os.walk(shared) for n in names]
        after = [os.path.join(d, n) for d, _, names in os.walk(shared) for n in names]
        self.assertEqual((during, after), ([], []))


if __name__ == "__main__":
    unittest.main()
