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


    def test_a_terminal_type_from_outside_reaches_the_terminal_quoted(self):
        cases = [  # what, TERM, locale, the words of the refusal
            ("a title", "zz\x1b]0;T\x07", "C.UTF-8", 'unknown terminal type "zz\\033]0;T\\a"'),
            ("a title, C locale", "zz\x1b]0;T\x07", "C", 'unknown terminal type "zz\\033]0;T\\a"'),
            ("C1 as UTF-8", "zz\u009d0;T\x07", "C.UTF-8", 'unknown terminal type "zz\\302\\2350;T\\a"'),
            ("a clipboard write and a colour", "x\x1b]52;c;cXdu\x07\x1b[31m", "C.UTF-8",
             'unknown terminal type "x\\033]52;c;cXdu\\a\\033[31m"'),
            ("a quote mark", 'a"b', "C.UTF-8", 'unknown terminal type "a\\"b"'),
            ("Müller", "M\u00fcller", "C.UTF-8", "unknown terminal type 'M\u00fcller'"),
            ("Müller, C locale", "M\u00fcller", "C", 'unknown terminal type "M\\303\\274ller"'),
        ]
        for what, term, locale, words in cases:
            with self.subTest(what), Session(env={"TERM": term, "LC_ALL": locale}) as s:
                self.assertEqual(s.exit_code(), 1)
                line = f"qvconfig: {words}; set TERM to the terminal's type, {FIX}\r\n".encode()
                s.wait_for(lambda: s.output().endswith(b"\n"), "the line")
                self.assertEqual(s.output(), line)  # every byte that reached the terminal
                self.assertNotEqual(s.tmux("display", "-p", "#{pane_title}").strip(), "T")


NO_ALTERNATE_SCREEN = ("vt100", "vt220", "linux")


class EndOfTheRun(unittest.TestCase):
    def test_the_normal_end_leaves_a_blank_screen_with_the_cursor_top_left(self):
        for term in NO_ALTERNATE_SCREEN:
            with self.subTest(term), Session(term=term, hold=True) as s:
                s.wait_editor()
                s.keys("End", "Enter", "n")
                self.assertEqual(s.exit_code(), 0)
                self.assertEqual([line for line in s.lines() if line.strip()], [])
                self.assertEqual(s.cursor(), (0, 0))
                self.assertEqual(s.terminal_restored(), [])

    def test_an_alternate_screen_gives_back_the_shell_screen(self):
        with Session(hold=True) as s:
            s.wait_editor()
            s.keys("End", "Enter", "n")
            self.assertEqual(s.exit_code(), 0)
            self.assertIn(b"\x1b[?1049l", s.output())
            self.assertEqual(s.cursor(), (0, 0))  # where the shell left it: nothing was on the screen
            self.assertEqual(s.terminal_restored(), [])

    def test_a_page_that_the_terminal_does_not_keep_apart_is_cleared_at_the_normal_end_only(self):
        # tmux with alternate-screen off, like screen's default altscreen off
        # and mosh, takes the page switch and draws on the one screen.
        one_screen = "tmux set-option -w alternate-screen off; {program}"
        for end, keys, code, picture_stays in (("normal", ("End", "Enter", "n"), 0, False),
                                               ("Ctrl-C", ("C-c",), 255, True)):
            with self.subTest(end), Session(hold=True, command=one_screen) as s:
                s.wait_editor()
                s.keys(*keys)
                self.assertEqual(s.exit_code(), code)
                shown = [line for line in s.lines() if line.strip()]
                self.assertEqual(any("Tagline Window Frame" in line for line in shown), picture_stays, shown)
                if not picture_stays:
                    self.assertEqual(shown, [])
                    self.assertEqual(s.cursor(), (0, 0))
                self.assertEqual(s.terminal_restored(), [])

    def test_ctrl_c_on_a_taller_terminal_goes_on_the_line_below_the_picture(self):
        # Not where the hidden cursor rests, on the highlighted item.
        with Session(term="vt100", height=30, hold=True) as s:
            s.wait_editor()
            s.keys("C-c")
            self.assertEqual(s.exit_code(), 255)
            shown = s.lines()
            self.assertIn("Tagline Window Frame", shown[10])
            self.assertEqual(shown[25].rstrip(), "^C", shown[20:27])

    def test_ctrl_c_and_a_runtime_error_keep_the_picture_with_their_line_below(self):
        for term in NO_ALTERNATE_SCREEN:
            # The runtime error's line is followed by its reason in words, on stderr.
            # A save clears the question first; Ctrl-C comes while it is asked.
            for what, files, key, line, after, code, row25 in (
                    ("Ctrl-C", {}, "C-c", "^C", 0, 255, "Save CONFIG file? [Y/n]"),
                    ("save error", {"QV.CFG": None}, "y", "Runtime error 005 at", 1, 5, "")):
                with self.subTest(term=term, end=what), Session(term=term, files=files, hold=True) as s:
                    s.wait_editor()
                    s.keys("End", "Enter")
                    s.wait_text("Save CONFIG file? [Y/n]")
                    s.keys(key)
                    self.assertEqual(s.exit_code(), code)
                    shown = s.all_text().rstrip("\n").split("\n")
                    at = len(shown) - 1 - after
                    self.assertTrue(shown[at].startswith(line), shown[-3:])
                    picture = shown[at - 25:at]  # the 25 rows right above it
                    self.assertEqual(len(picture), 25, shown)
                    self.assertIn("Tagline Window Frame", picture[10])
                    self.assertIn("└────────────────────────┘", picture[21])
                    self.assertEqual(picture[24].rstrip(), row25.rstrip())
                    self.assertEqual(s.terminal_restored(), [])



ESCAPE = re.compile(r"\x1b(\[[0-?]*[ -/]*[@-~]|[()][0-9A-Za-z]|[ -/]*[0-~])")


def scrolls_of_an_immediately_wrapping_terminal(output, lines=25, cols=80):
    """Plays the program's output on a terminal that wraps as soon as its last
    column is written (terminfo `am` without `xenl`, like `ansi`) and counts
    how often the screen scrolled up."""
    text = output.decode("utf-8", "replace")
    row = col = 1
    scrolls = 0

    def down():
        nonlocal row, scrolls
        if row == lines:
            scrolls += 1
        row = min(row + 1, lines)

    i = 0
    while i < len(text):
        m = ESCAPE.match(text, i)
        if m:
            seq = m.group(1)
            numbers = [int(n) for n in re.findall(r"\d+", seq)] + [1, 1]
            if seq[0] == "[" and seq[-1] == "H":
                row, col = numbers[0], numbers[1]
            elif seq[0] == "[" and seq[-1] == "C":
                col = min(cols, col + numbers[0])
            elif seq[0] == "[" and seq[-1] == "D":
                col = max(1, col - numbers[0])
            i = m.end()
            continue
        ch = text[i]
        if ch == "\r":
            col = 1
        elif ch == "\n":
            down()
        elif ch == "\b":
            col = max(1, col - 1)
        elif ch >= " ":
            col += 1
            if col > cols:
                col = 1
                down()
        i += 1
    return scrolls


class BottomRightCorner(unittest.TestCase):
    def test_a_terminal_that_wraps_at_once_never_scrolls(self):
        # ansi can insert a character, so its corner is written by inserting; pcansi cannot.
        for term in ("ansi", "pcansi"):
            with self.subTest(term), Session(term=term, env={"LC_ALL": "C.UTF-8"}) as s:
                s.wait_editor()
                s.keys("End", "Enter")
                s.wait_text("Save CONFIG file? [Y/n]")
                s.keys("n")
                self.assertEqual(s.exit_code(), 0)
                self.assertEqual(scrolls_of_an_immediately_wrapping_terminal(s.output()), 0)


class SixteenColours(unittest.TestCase):
    def test_xterm_16color_gets_bright_foregrounds_and_plain_backgrounds_without_bold(self):
        with Session(term="xterm-16color") as s:
            s.wait_editor()
            params = set()
            for m in SGR.finditer(s.output().decode("utf-8", "replace")):
                params.update(int(p) if p else 0 for p in re.split("[;:]", m.group(1)))
            self.assertTrue(set(range(90, 98)) <= params, sorted(params))
            self.assertEqual(params & set(range(100, 108)), set(), "bright backgrounds")
            self.assertIn(44, params)  # blue behind the menu
            self.assertNotIn(1, params, "bold standing in for brightness")
            s.keys("End", "Enter", "n")
            self.assertEqual(s.exit_code(), 0)


def sgr_params(output):
    params = set()
    for m in SGR.finditer(output.decode("utf-8", "replace")):
        params.update(int(p) if p else 0 for p in re.split("[;:]", m.group(1)))
    return params


class ColoursFromTheEnvironment(unittest.TestCase):
    def test_an_8_colour_entry_in_a_terminal_of_more_colours_draws_with_256(self):
        # mlterm's own TERM=mlterm, or TERM=xterm in a VTE, konsole or kitty:
        # the environment says more than the entry.
        for env in ({"COLORTERM": "truecolor"}, {"MLTERM": "3.9.0"}, {"VTE_VERSION": "7006"}):
            with self.subTest(env), Session(term="xterm", env=env) as s:
                s.wait_editor()
                s.keys("End", "Enter", "n")
                self.assertEqual(s.exit_code(), 0)
                out = s.output()
                params = sgr_params(out)
                self.assertTrue(b"38;5;227" in out and b"48;5;19" in out,  # yellow on the menu's blue
                                f"256-colour sequences; the colour parameters sent: {sorted(params)}")
                self.assertNotIn(1, params, "bold standing in for brightness")

    def test_no_color_still_wins(self):
        with Session(term="xterm", env={"COLORTERM": "truecolor", "NO_COLOR": "1"}) as s:
            s.wait_editor()
            s.keys("End", "Enter", "n")
            self.assertEqual(s.exit_code(), 0)
            params = sgr_params(s.output())
            self.assertEqual(params & ({38, 48} | set(range(30, 38)) | set(range(40, 48))), set(), sorted(params))


class KeypadMode(unittest.TestCase):
    def test_the_keypad_stays_numeric_but_where_the_terminal_needs_its_application_mode(self):
        # Numeric, the terminal tells keypad Home from keypad 7 by Num Lock.
        # st sends its entry's Delete and Insert only in application mode,
        # mlterm's numeric keypad Del sends nothing, and zutty's numeric keypad
        # types digits whatever Num Lock says.
        for term, env, cursor_keys, application in (
                ("xterm-256color", {}, True, False),
                ("putty-256color", {}, True, False),
                ("mlterm", {}, True, True),
                ("xterm-256color", {"MLTERM": "3.9.0"}, True, True),
                ("rxvt-unicode-256color", {}, False, False),
                ("st-256color", {}, True, True),
                ("xterm-256color", {"ZUTTY_VERSION": "0.14"}, True, True)):
            with self.subTest(term=term, env=env), Session(term=term, env=env) as s:
                s.wait_editor()
                s.keys("End", "Enter", "n")
                self.assertEqual(s.exit_code(), 0)
                out = s.output()
                self.assertEqual(b"\x1b[?1h" in out, cursor_keys, "cursor-key mode")
                self.assertEqual(b"\x1b=" in out, application, "the keypad's application mode")


if __name__ == "__main__":
    unittest.main()
