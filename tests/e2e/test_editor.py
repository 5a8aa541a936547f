"""The editor in a real terminal: start screen, colours, every action, saving."""
import os
import time
import unittest

from qvterm import Session, default_image

GOLDEN = os.path.join(os.path.dirname(__file__), "..", "editor", "golden", "start_colour.txt")

# 256-colour entries of the PC colours
LIGHT_RED, YELLOW, LIGHT_GREY, BLUE, BLACK, LIGHT_CYAN, WHITE = 203, 227, 248, 19, 16, 87, 231


class StartScreen(unittest.TestCase):
    def test_first_start_shows_the_screen_map_and_saves_the_defaults(self):
        with Session() as s:
            s.wait_editor()
            golden = open(GOLDEN, encoding="utf-8").read().split("\n")[:25]
            lines = s.lines()[:25]
            for row, (want, got) in enumerate(zip(golden, lines), start=1):
                self.assertEqual(want.rstrip(), got.rstrip(), f"row {row}")
            checks = [  # column, row, foreground, background
                (5, 1, LIGHT_RED, BLACK), (3, 1, YELLOW, BLACK), (5, 2, 63, BLACK),
                (5, 5, LIGHT_CYAN, BLUE), (6, 6, LIGHT_GREY, BLUE), (6, 7, YELLOW, BLUE),
                (7, 11, YELLOW, BLUE), (7, 12, LIGHT_GREY, BLUE), (33, 12, LIGHT_GREY, BLACK),
                (62, 13, LIGHT_CYAN, BLUE), (75, 20, WHITE, BLACK), (71, 21, 63, BLACK),
            ]
            painted = [cell for row in s.styled()[:25] for cell in row]
            self.assertEqual(len(painted), 80 * 25)
            self.assertEqual([c for c in painted if c.bg is None], [], "cells left in the terminal's colours")
            for column, row, fg, bg in checks:
                cell = s.cell(column, row)
                self.assertEqual((cell.fg, cell.bg), (fg, bg), f"cell {column},{row}: {cell}")
            s.keys("End", "Enter")
            s.wait_text("Save CONFIG file? [Y/n]")
            s.keys("y")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file(), default_image())
            self.assertEqual(s.terminal_restored(), [])


class ShiftArrows(unittest.TestCase):
    def check(self, term):
        with Session(term=term) as s:
            s.wait_editor()
            plain = s.cell(7, 12)
            s.keys("Down")
            s.wait_for(lambda: (s.cell(7, 12).fg, s.cell(7, 12).bold) != (plain.fg, plain.bold), "item 2 highlighted")
            before = s.cell(6, 7)
            s.keys("S-Right", "S-Down")
            # Selected: yellow on blue -> white on green
            s.wait_for(lambda: (s.cell(6, 7).fg, s.cell(6, 7).bg) != (before.fg, before.bg), "the preview to change")
            for column, row in ((6, 7), (7, 12), (62, 13)):
                after = s.cell(column, row)
                self.assertNotEqual((after.fg, after.bg, after.bold), (before.fg, before.bg, before.bold),
                                    f"{term}: cell {column},{row} kept its colour")
            s.keys("End", "Enter", "Enter")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file(), default_image(o130=0x2F))

    def test_tmux_256color(self):
        self.check("tmux-256color")

    def test_xterm_256color(self):
        self.check("xterm-256color")

    def test_screen(self):
        self.check("screen")

    def test_xterm_16color(self):
        self.check("xterm-16color")


class Actions(unittest.TestCase):
    def test_every_action_and_the_signature_through_real_keys(self):
        with Session() as s:
            s.wait_editor()
            s.keys("Home", "Down", "Down", "Down", "Down", "Down", "Down", "Enter")  # item 7
            s.wait_text("Load Color or Black and White Defaults? [c/b]")
            s.keys("Enter", "b")
            s.wait_for(lambda: "[c/b]" not in "".join(s.lines()), "the question to go")
            s.keys("Down", "Enter")  # item 8
            s.wait_text("Use QWK Style Taglines? [y/N]")
            s.keys("Y")
            s.wait_text("Use Asterisk or Box Tagline Seperator? [a/b]")
            s.keys("a")
            s.keys("Down", "Enter")  # item 9
            s.wait_text("Random Tagline? [f/n/r]")
            s.keys("r")
            s.keys("Down", "Enter")  # item 10
            s.wait_text("New Signature:")
            s.text("Sys op")
            s.keys("C-Left", "BSpace", "Home", "DC", "End", "Enter")
            s.wait_for(lambda: "New Signature" not in "".join(s.lines()), "the signature edit to end")
            s.keys("Down", "Enter")
            s.wait_text("Save CONFIG file? [Y/n]")
            s.keys("Enter")
            self.assertEqual(s.exit_code(), 0)
            expected = bytearray(default_image(o130=16, o135=42, o136=ord("R"), o137=1, o138=1))
            expected[115:120] = bytes([4]) + b"ysop"
            self.assertEqual(s.file(), bytes(expected))

    def test_no_at_the_save_question_leaves_no_file(self):
        with Session() as s:
            s.wait_editor()
            s.keys("S-Right", "Up", "Enter")
            s.wait_text("Save CONFIG file? [Y/n]")
            s.keys("Escape")
            time.sleep(0.2)  # a key right behind Esc would read as Alt+key
            s.keys("n")
            self.assertEqual(s.exit_code(), 0)
            self.assertIsNone(s.file())
            self.assertEqual(s.terminal_restored(), [])


class HiddenCursor(unittest.TestCase):
    """Where the hidden cursor rests, for screen readers and braille displays
    that follow it: on the highlighted item's first letter, after a question."""

    def test_it_rests_on_the_highlighted_item_and_after_the_question(self):
        for lines in (25, 24):  # on 24 lines the status line is line 24
            with self.subTest(lines=lines), Session(height=lines) as s:
                status = lines - 1
                s.wait_editor()

                def rests(at, what):
                    s.wait_for(lambda: s.cursor() == at, f"the cursor at {at} {what}; it is at {s.cursor()}")

                rests((6, 10), "on item 1")
                s.keys("Down")
                rests((6, 11), "on item 2")
                s.keys("S-Right")  # a colour change repaints elsewhere; the cursor comes back
                rests((6, 11), "on item 2 after its colour changed")
                s.keys("Up", "Up", "Up", "Up", "Up")  # item 8, wrapping round
                rests((6, 17), "on item 8")
                s.keys("Enter")
                s.wait_text("Use QWK Style Taglines? [y/N]")
                rests((len("Use QWK Style Taglines? [y/N]"), status), "after the first question")
                s.keys("n")
                s.wait_text("Use Asterisk or Box Tagline Seperator? [a/b]")
                rests((len("Use Asterisk or Box Tagline Seperator? [a/b]"), status), "after the second")
                s.keys("b")
                rests((6, 17), "back on item 8")
                s.keys("End", "Enter")
                s.wait_text("Save CONFIG file? [Y/n]")
                rests((len("Save CONFIG file? [Y/n] "), status), "after the save question")
                s.keys("n")
                self.assertEqual(s.exit_code(), 0)
                self.assertEqual(s.terminal_restored(), [])


class Monochrome(unittest.TestCase):
    def test_vt100_gets_the_monochrome_set_with_a_visible_highlight(self):
        with Session(term="vt100") as s:
            s.wait_editor()
            selected, other = s.cell(7, 11), s.cell(7, 12)
            self.assertNotEqual((selected.bold, selected.reverse, selected.underline),
                                (other.bold, other.reverse, other.underline))
            self.assertIsNone(selected.fg)  # no colours sent to a monochrome terminal
            s.keys("End", "Enter", "y")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file(), default_image(o130=16))

    def test_no_color_draws_in_monochrome_but_keeps_the_colour_set(self):
        with Session(env={"NO_COLOR": "1"}) as s:
            s.wait_editor()
            self.assertIsNone(s.cell(7, 11).fg)
            s.keys("End", "Enter", "y")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file(), default_image())  # SelectedAttr 30, as on any colour display


class Sizes(unittest.TestCase):
    def test_24_rows_leave_out_row_23_so_the_status_line_shows(self):
        with Session(height=24) as s:
            s.wait_editor()
            lines = s.lines()
            self.assertIn("└────────────────────────┘", lines[21])  # row 22 stays in place
            s.keys("End", "Enter")
            s.wait_for(lambda: "Save CONFIG file? [Y/n]" in s.lines()[23], "the question on the last line")
            s.keys("n")
            self.assertEqual(s.exit_code(), 0)

    def test_shrinking_shows_a_note_and_growing_brings_the_screen_back(self):
        with Session() as s:
            s.wait_editor()
            full = s.lines()[:25]
            s.resize(60, 20)
            s.wait_text("at least 80x24")
            s.keys("End", "Enter")  # typed blind: dropped, so no save question
            s.resize(80, 25)
            s.wait_for(lambda: s.lines()[:25] == full, "the whole screen again")
            s.keys("End", "Enter", "n")
            self.assertEqual(s.exit_code(), 0)


if __name__ == "__main__":
    unittest.main()
