"""The release qvconfig in the desktop terminal emulators people run, under Xvfb.

Keys are real X key events, so each emulator encodes them as it would for a
user; the screen is judged from the window's pixels, cell by cell, against
that emulator's own palette. One table of emulators; every emulator runs the
same test bodies, each in a display and window of its own.

Run one emulator with `python3 test_emulators.py Xterm256`; with no name all
run. Exit code 77 means nothing could run here (one line says why); under
CI=true that is a failure instead.
"""
import os
import re
import shlex
import sys
import time
import unittest
from collections import Counter
from dataclasses import dataclass

from xsession import Grid, Session, Unavailable, missing_tools, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from qvterm import default_image  # noqa: E402

GOLDEN = os.path.join(HERE, "..", "editor", "golden", "start_colour.txt")
IN_CI = os.environ.get("CI", "") == "true"
NEAR = 40  # largest difference in any channel for a pixel to count as a colour

# --- palettes ---------------------------------------------------------------------------------

PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
NEAREST_256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]
XTERM_16 = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
            (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
            (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def xterm_256(index):
    if index >= 232:
        return (8 + 10 * (index - 232),) * 3
    levels = [0, 95, 135, 175, 215, 255]
    index -= 16
    return levels[index // 36], levels[index // 6 % 6], levels[index % 6]


def palette_256(pc, background):
    return xterm_256(NEAREST_256[pc])


# PuTTY's own sixteen: the PC's, but for a dark yellow in place of brown.
PUTTY_16 = [(0, 0, 0), (187, 0, 0), (0, 187, 0), (187, 187, 0), (0, 0, 187), (187, 0, 187), (0, 187, 187),
            (187, 187, 187), (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85), (85, 85, 255),
            (255, 85, 255), (85, 255, 255), (255, 255, 255)]


def eight_colours(sixteen):
    """Eight colours: a bright foreground goes out as bold, which the emulator shows bright."""
    def palette(pc, background):
        ansi = PC_TO_ANSI[pc & 7]
        return sixteen[ansi if background or pc < 8 else ansi + 8]
    return palette


palette_8 = eight_colours(XTERM_16)
palette_putty_8 = eight_colours(PUTTY_16)


# --- the emulators ----------------------------------------------------------------------------

@dataclass(frozen=True)
class Emulator:
    name: str
    command: str
    package: str
    term: str
    palette: object  # (PC colour, is background) -> RGB
    argv: object     # shell script -> command line for a window of 80x25 that runs it
    env: tuple = ()  # (name, value) pairs the emulator needs here
    shift_arrows: bool = True  # sends Shift+arrows apart from the plain arrows
    cursor_shapes: bool = True  # shows the field's cursor shapes (ESC [ n q)
    home_files: tuple = ()  # (path, text) of its settings under the home directory
    own_page: bool = True  # keeps the full-screen page apart from the shell's


# The GL emulators draw with Mesa's software renderer on a server without a GPU.
SOFTWARE_GL = (("LIBGL_ALWAYS_SOFTWARE", "1"),)
# pterm's own X font draws the line-drawing characters off their cells: a
# font of the client's, as for the other emulators, without a scroll bar.
PTERM = ["pterm", "-geometry", "80x25", "-sb-", "-fn", "client:DejaVu Sans Mono 10"]
# The README's settings for PuTTY, as its saved defaults: Shift/Ctrl/Alt with
# the arrow keys as an xterm-style bitmap (X resource pterm.ShiftedArrowKeys:
# 1), which PuTTY applies only outside the application cursor-key mode, so
# that mode disabled too; and its own terminal type.
PTERM_SETTINGS = ((".putty/sessions/Default%20Settings",
                   "ShiftedArrowKeys=1\nNoApplicationCursors=1\nTerminalType=putty-256color\n"),)

EMULATORS = [
    Emulator("Xterm256", "xterm", "xterm", "xterm-256color", palette_256,
             lambda s: ["xterm", "-geometry", "80x25", "-tn", "xterm-256color", "-e", "sh", "-c", s]),
    Emulator("Xterm8", "xterm", "xterm", "xterm", palette_8,
             lambda s: ["xterm", "-geometry", "80x25", "-tn", "xterm", "-e", "sh", "-c", s]),
    Emulator("Urxvt", "urxvt", "rxvt-unicode", "rxvt-unicode-256color", palette_256,
             lambda s: ["urxvt", "-geometry", "80x25", "+sb", "-tn", "rxvt-unicode-256color", "-e", "sh", "-c", s]),
    Emulator("St", "st", "stterm", "st-256color", palette_256,
             lambda s: ["st", "-g", "80x25", "-e", "sh", "-c", s]),
    Emulator("Sakura", "sakura", "sakura", "xterm-256color", palette_256,
             lambda s: ["sakura", "-c", "80", "-r", "25", "-x", "sh -c " + shlex.quote(s)]),
    # PuTTY as it comes: TERM=xterm, Shift+arrows sent as the plain arrows.
    Emulator("Pterm", "pterm", "pterm", "xterm", palette_putty_8,
             lambda s: PTERM + ["-e", "sh", "-c", s], shift_arrows=False, cursor_shapes=False),
    # With the README's settings, and its own type.
    Emulator("PtermBitmap", "pterm", "pterm", "putty-256color", palette_256,
             lambda s: PTERM + ["-e", "sh", "-c", s], cursor_shapes=False, home_files=PTERM_SETTINGS),
    # Debian's mlterm sets TERM=mlterm, an entry of 8 colours; MLTERM says it shows 256.
    Emulator("Mlterm", "mlterm", "mlterm", "mlterm", palette_256,
             lambda s: ["mlterm", "-g", "80x25", "-O", "none", "-e", "sh", "-c", s]),
    Emulator("Mlterm256", "mlterm", "mlterm", "mlterm-256color", palette_256,
             lambda s: ["mlterm", "-g", "80x25", "-O", "none", "-y", "mlterm-256color", "-e", "sh", "-c", s]),
    Emulator("Kitty", "kitty", "kitty", "xterm-kitty", palette_256,
             lambda s: ["kitty", "--config", "NONE", "-o", "remember_window_size=no", "-o", "initial_window_width=80c",
                        "-o", "initial_window_height=25c", "sh", "-c", s], env=SOFTWARE_GL),
    Emulator("Alacritty", "alacritty", "alacritty", "alacritty", palette_256,
             lambda s: ["alacritty", "-o", "window.dimensions.columns=80", "-o", "window.dimensions.lines=25",
                        "-e", "sh", "-c", s], env=SOFTWARE_GL),
    Emulator("Konsole", "konsole", "konsole", "xterm-256color", palette_256,
             lambda s: ["konsole", "--nofork", "--hide-menubar", "--hide-tabbar", "-p", "TerminalColumns=80",
                        "-p", "TerminalRows=25", "-p", "ScrollBarPosition=2", "-e", "sh", "-c", s],
             env=(("QT_QPA_PLATFORM", "xcb"),)),
    # GNU screen as it comes (altscreen off) inside xterm.
    Emulator("ScreenInXterm", "screen", "screen", "screen.xterm-256color", palette_256,
             lambda s: ["xterm", "-geometry", "80x25", "-tn", "xterm-256color", "-e", "screen", "-q", "sh", "-c", s],
             own_page=False),
]

# --- the first screen, as the editor's own tests keep it ---------------------------------------


def screen_map():
    with open(GOLDEN, encoding="utf-8") as f:
        lines = f.read().split("\n")
    return lines[:25], [[int(line[i:i + 2], 16) for i in range(0, 160, 2)] for line in lines[25:50]]


TEXT, ATTRS = screen_map()
FG_MARKER_ROW, FG_LEFT = 21, 60  # "▲" under foreground 0 at column 60
BG_MARKER_COLUMN, BG_TOP = 58, 12  # "►" beside background 0 on row 12
SWATCH_ROW = 20                     # the sixteen foregrounds, columns 60-75
BROWN = 6
LABEL = (1, 25)                     # first cell of a question or of the field's label
SELECTED_TAGLINE = (6, 7)
ANCHORS = [  # one or more cells of every element of the first screen
    (3, 1), (5, 1),                        # title: box, text
    (5, 2), (4, 2),                        # a background line and the gap beside it
    (5, 5), (6, 6), SELECTED_TAGLINE, (76, 8),  # preview frame and taglines
    (5, 10), (7, 11), (7, 12), (7, 21),    # menu box, highlighted item, other items
    (33, 11), (58, 11), (62, 13),          # help text, palette frame, sample text
    *[(59, r) for r in range(13, 19)],     # background column
    *[(FG_LEFT + c, SWATCH_ROW) for c in range(16)],
    (BG_MARKER_COLUMN, 13), (71, FG_MARKER_ROW), (40, 24),
]
SIGNATURE_ITEM_KEYS = ("End", "Up")  # from any item: Quit, then the item above it


def near(a, b):
    return max(abs(x - y) for x, y in zip(a, b)) <= NEAR


def blend(p, fg, bg):
    """How far `p` lies from `bg` towards `fg` (0 to 1), and how far off that line:
    a smoothed glyph's edges mix the two colours."""
    d = [f - b for f, b in zip(fg, bg)]
    t = max(0.0, min(1.0, sum((c - b) * x for c, b, x in zip(p, bg, d)) / sum(x * x for x in d)))
    return t, max(abs(c - (b + t * x)) for c, b, x in zip(p, bg, d))


class Screen:
    """A screenshot read as cells, judged against one emulator's palette."""

    def __init__(self, shot, grid, palette):
        self.shot, self.grid, self.palette = shot, grid, palette

    def colours(self, attr):
        return self.palette(attr & 15, False), self.palette(attr >> 4 & 7, True)

    def share(self, column, row, rgb):
        pixels = self.grid.cell(self.shot, column, row)
        return sum(near(p, rgb) for p in pixels) / len(pixels)

    def main_colour(self, column, row):
        return Counter(self.grid.cell(self.shot, column, row)).most_common(1)[0][0]

    def problem(self, column, row, char, attr):
        """Why the cell does not show `char` in `attr`; None when it does.

        A blank shows the background alone; a full block mostly the foreground;
        any other character some ink in the foreground on the background, and no
        pixel of a third colour."""
        fg, bg = self.colours(attr)
        pixels = self.grid.cell(self.shot, column, row)
        where = f"cell ({column},{row}) {char!r} in {attr:02X}"
        seen = f"mostly {Counter(pixels).most_common(3)}"
        if char == " " or fg == bg:
            off = sum(not near(p, bg) for p in pixels) / len(pixels)
            return None if off == 0 else f"{where}: {off:.0%} not in {bg}; {seen}"
        mixes = [blend(p, fg, bg) for p in pixels]
        stray = sum(off > NEAR for _, off in mixes) / len(pixels)
        ink = sum(t >= 0.5 for t, _ in mixes) / len(pixels)
        paper = sum(t <= 0.1 for t, _ in mixes) / len(pixels)
        if stray:
            return f"{where}: {stray:.0%} in neither {fg} nor {bg}; {seen}"
        if char == "█":
            return None if ink >= 0.5 else f"{where}: {ink:.0%} in {fg}; {seen}"
        return None if ink > 0 and paper >= 0.3 else f"{where}: {ink:.0%} ink, {paper:.0%} paper; {seen}"

    def marked(self, cells, attr):
        """The cells among `cells` that show anything on the background of `attr`."""
        bg = self.colours(attr)[1]
        return [cell for cell in cells if self.share(*cell, bg) < 1]

    def fg_marker(self):
        return self.marked([(c, FG_MARKER_ROW) for c in range(FG_LEFT, FG_LEFT + 16)], 0x07)

    def bg_marker(self):
        return self.marked([(BG_MARKER_COLUMN, r) for r in range(BG_TOP, BG_TOP + 8)], 0x07)

    def shows(self, column, row, attr):
        """The cell shows its character in these colours (whatever the character)."""
        return self.problem(column, row, TEXT[row - 1][column - 1], attr) is None

    def field_open(self):
        """A question or the field's label is on row 25 (the status line is black otherwise)."""
        return near(self.main_colour(*LABEL), self.colours(0x17)[1])


def find_grid(shot, blue):
    """The cells, from the blue of the preview and the menu: columns 5-76, rows 5-22."""
    box = shot.bounds_of(blue)
    if not box:
        return None
    (left, top, right, bottom), columns, rows = box, 72, 18
    w, h = (right - left + 1) // columns, (bottom - top + 1) // rows
    if w * columns != right - left + 1 or h * rows != bottom - top + 1:
        return None
    return Grid(left - 4 * w, top - 4 * h, w, h)


# --- the shared test bodies ---------------------------------------------------------------------


class EmulatorTest(unittest.TestCase):
    emulator = None  # set on each generated class

    def session(self, first_text=""):
        lacking = missing_tools(self.emulator.command, self.emulator.package)
        try:
            if lacking:
                raise Unavailable(f"not installed: {' '.join(lacking)}")
            s = Session(self.emulator.argv, first_text, dict(self.emulator.env), self.emulator.home_files)
        except Unavailable as e:
            if IN_CI:
                self.fail(f"cannot run under CI: {e}")
            raise unittest.SkipTest(str(e)) from None
        self.addCleanup(s.close)
        self.assertEqual(s.term, self.emulator.term)
        self.assertEqual(s.size, (25, 80), "rows and columns of the window")
        return s

    def start_editor(self, s):
        """Starts the program; where its cells lie, and its first screen."""
        s.go()
        blue = self.emulator.palette(1, True)
        grid = wait_until(lambda: find_grid(s.settled(), blue), f"the editor's first screen, its blue {blue}")
        wait_until(lambda: self.screen(s, grid).fg_marker(), "the palette's markers")
        return grid, self.screen(s, grid, settled=True)

    def screen(self, s, grid, settled=False):
        return Screen(s.settled() if settled else s.shot(), grid, self.emulator.palette)

    def wait_screen(self, s, grid, predicate, what):
        shot = s.wait_shot(lambda shot: predicate(Screen(shot, grid, self.emulator.palette)), what)
        return Screen(shot, grid, self.emulator.palette)

    def press(self, s, grid, key, before):
        """One key that must change the screen; the screen once it has settled."""
        s.keys(key)
        s.wait_shot(lambda shot: shot != before.shot, f"{key} to change the screen")
        return self.screen(s, grid, settled=True)

    def key_in_field(self, s, grid, key, before):
        """A key in the signature field. Ins only changes the cursor's shape, which
        some emulators do not show (pterm, screen): the next key shows its effect."""
        if key in ("Insert", KP["Insert"]) and not self.emulator.cursor_shapes:
            s.keys(key)
            return self.screen(s, grid, settled=True)
        return self.press(s, grid, key, before)

    # --- the cursor before and after the program ---
    def cursor_before(self, s):
        s.settled()
        return s.cursor_samples()

    def assert_cursor_as_before(self, s, grid, before):
        # The background from the bottom-right pixel: in mlterm the cursor reaches the top-left one.
        s.wait_shot(lambda shot: (shot.difference_box(shot.pixel(shot.width - 1, shot.height - 1))
                                  or ((0, 0, 0, 0), 0))[1] <= grid.w * grid.h,
                    "the screen to be blank again but for the cursor")
        after = s.cursor_samples()
        self.assertEqual(describe_cursor(after, grid), describe_cursor(before, grid),
                         "the cursor after the program (first) against before it")

    # --- the bodies ---
    def test_start_screen_and_the_colours_of_item_2(self):
        s = self.session()
        before = self.cursor_before(s)
        grid, first = self.start_editor(s)
        keep_picture(first, grid)
        problems = [first.problem(c, r, TEXT[r - 1][c - 1], ATTRS[r - 1][c - 1]) for c, r in ANCHORS]
        self.assertEqual([p for p in problems if p], [], f"first screen, {grid}")
        self.assertEqual(first.fg_marker(), [(FG_LEFT + 11, FG_MARKER_ROW)])
        self.assertEqual(first.bg_marker(), [(BG_MARKER_COLUMN, BG_TOP + 1)])
        if self.emulator.palette is palette_256:
            r, g, b = first.main_colour(FG_LEFT + BROWN, SWATCH_ROW)
            self.assertTrue(r > g > b, f"the brown swatch is {(r, g, b)}")

        # Item 2, yellow on blue: the markers go to foreground 14 and background 1.
        s.keys("Down")
        on_2 = self.wait_screen(s, grid, lambda sc: sc.fg_marker() == [(FG_LEFT + 14, FG_MARKER_ROW)],
                                "the markers of item 2")
        self.assertEqual(on_2.bg_marker(), [(BG_MARKER_COLUMN, BG_TOP + 1)])
        if not self.emulator.shift_arrows:
            # The documented limit: Shift+arrows arrive as the plain arrows, which change no colour.
            s.keys("Right", "shift+Right", "shift+Down")
            on_3 = self.wait_screen(s, grid, lambda sc: sc.shows(7, 13, 0x1E), "Shift+Down to move the highlight")
            self.assertTrue(on_3.shows(*SELECTED_TAGLINE, 0x1E), "item 2's colour unchanged")
            s.keys("End", "Return")
            self.wait_screen(s, grid, lambda sc: sc.field_open(), "the save question")
            s.keys("n")
            self.assertEqual(s.exit_code(), 0)
            self.assertIsNone(s.file())
            self.assert_cursor_as_before(s, grid, before)
            return
        # Right alone must change nothing: had it counted as Shift+Right, the
        # Shift+Right after it would land on foreground 0, not 15.
        s.keys("Right", "shift+Right")
        self.wait_screen(s, grid, lambda sc: sc.fg_marker() != [(FG_LEFT + 14, FG_MARKER_ROW)],
                         "Shift+Right to move the foreground marker")
        white = self.screen(s, grid, settled=True)
        self.assertEqual(white.fg_marker(), [(FG_LEFT + 15, FG_MARKER_ROW)])
        self.assertEqual(white.bg_marker(), [(BG_MARKER_COLUMN, BG_TOP + 1)])
        self.assertTrue(white.shows(*SELECTED_TAGLINE, 0x1F), "the selected tagline in white on blue")
        self.assertTrue(white.shows(7, 12, 0x1F), "item 2 in its new colour")
        s.keys("shift+Down")
        self.wait_screen(s, grid, lambda sc: sc.bg_marker() != [(BG_MARKER_COLUMN, BG_TOP + 1)],
                         "Shift+Down to move the background marker")
        green = self.screen(s, grid, settled=True)
        self.assertEqual(green.bg_marker(), [(BG_MARKER_COLUMN, BG_TOP + 2)])
        self.assertEqual(green.fg_marker(), [(FG_LEFT + 15, FG_MARKER_ROW)])
        self.assertTrue(green.shows(*SELECTED_TAGLINE, 0x2F), "the selected tagline in white on green")

        s.keys("End", "Return")
        self.wait_screen(s, grid, lambda sc: sc.field_open(), "the save question")
        s.keys("n")
        self.assertEqual(s.exit_code(), 0)
        self.assertIsNone(s.file())
        self.assert_cursor_as_before(s, grid, before)

    def test_signature_field_and_save(self):
        s = self.session()
        before = self.cursor_before(s)
        grid, now = self.start_editor(s)
        for key in SIGNATURE_ITEM_KEYS:
            now = self.press(s, grid, key, now)
        s.keys("Return")
        self.wait_screen(s, grid, lambda sc: sc.field_open(), "the signature field")
        now = self.screen(s, grid, settled=True)
        # Each key leaves its own trace in the text that is kept.
        steps = [  # key, field text after it
            ("a", "a"), ("b", "ab"), ("c", "abc"), ("d", "abcd"),
            ("BackSpace", "abc"),
            ("Home", "abc"), ("x", "xabc"),
            ("End", "xabc"), ("y", "xabcy"),
            ("Left", "xabcy"), ("Left", "xabcy"), ("Delete", "xaby"),
            ("Insert", "xaby"), ("z", "xabz"),  # overwrite replaces the y
            ("Tab", "xabz     "), ("w", "xabz     w"),
        ]
        for key, text in steps:
            now = self.key_in_field(s, grid, key, now)
            self.assertTrue(now.field_open(), f"the field closed after {key} (text then {text!r})")
        s.keys("Return")
        self.wait_screen(s, grid, lambda sc: not sc.field_open(), "Enter to close the field")
        # Once more, and Esc throws the change away.
        s.keys("Return")
        self.wait_screen(s, grid, lambda sc: sc.field_open(), "the signature field again")
        self.press(s, grid, "q", self.screen(s, grid, settled=True))
        s.keys("Escape")
        self.wait_screen(s, grid, lambda sc: not sc.field_open(), "Esc to close the field")
        self.save_with_signature(s, grid, b"xabz     w")
        self.assert_cursor_as_before(s, grid, before)

    def save_with_signature(self, s, grid, kept):
        """Quit, Y at the save question: the file holds the defaults and `kept` as the signature."""
        s.keys("End", "Return")
        self.wait_screen(s, grid, lambda sc: sc.field_open(), "the save question")
        s.keys("y")
        self.assertEqual(s.exit_code(), 0)
        self.assertEqual(s.file(), default_image(o115=len(kept), o138=1,
                                                 **{f"o{116 + i}": c for i, c in enumerate(kept)}))

    def test_keypad_with_num_lock_off_and_on(self):
        # Num Lock off, the keypad's keys are the editing keys; on, its digits type digits.
        s = self.session()
        grid, now = self.start_editor(s)
        s.keys(KP["End"])
        self.wait_screen(s, grid, lambda sc: sc.shows(7, 21, 0x1E), "keypad End to highlight Quit")
        s.keys(KP["Home"])
        self.wait_screen(s, grid, lambda sc: sc.shows(7, 11, 0x1E), "keypad Home to highlight item 1")
        s.keys(KP["Up"], KP["Down"])  # to Quit and back
        now = self.wait_screen(s, grid, lambda sc: sc.shows(7, 11, 0x1E) and sc.shows(7, 21, 0x17),
                               "keypad Up and Down to move the highlight")
        for key in SIGNATURE_ITEM_KEYS:
            now = self.press(s, grid, key, now)
        s.keys("Return")
        self.wait_screen(s, grid, lambda sc: sc.field_open(), "the signature field")
        now = self.screen(s, grid, settled=True)
        set_num_lock(s, True)
        for digit in ("7", "1"):
            now = self.press(s, grid, KP[digit], now)
        set_num_lock(s, False)
        steps = [  # key, field text after it
            (KP["Home"], "71"), ("x", "x71"), (KP["End"], "x71"), ("y", "x71y"), (KP["Left"], "x71y"),
            (KP["Delete"], "x71"), (KP["Left"], "x71"), (KP["Insert"], "x71"), ("z", "x7z"),  # overwrites the 1
        ]
        for key, text in steps:
            now = self.key_in_field(s, grid, key, now)
            self.assertTrue(now.field_open(), f"the field closed after {key} (text then {text!r})")
        s.keys("Return")
        self.wait_screen(s, grid, lambda sc: not sc.field_open(), "Enter to close the field")
        self.save_with_signature(s, grid, b"x7z")

    def test_ctrl_c_in_the_menu(self):
        # The shell prints ^C first: the program's line must look the same on the row below.
        s = self.session(first_text="^C\\n")
        grid, _ = self.start_editor(s)
        s.keys("ctrl+c")
        self.assertEqual(s.exit_code(), 255)
        self.assertIsNone(s.file())
        if not self.emulator.own_page:
            # The picture stays, and ^C goes on the line below it: the picture moves up a
            # line to make room, and once more for the line after ^C.
            after = s.wait_shot(lambda shot: grid.cell(shot, 1, 24) != grid.cell(shot, 3, 24),
                                "^C below the picture")
            blank = grid.cell(after, 3, 24)
            self.assertNotEqual(grid.cell(after, 2, 24), blank, "the C of ^C")
            self.assertNotEqual(grid.cell(after, 7, 9), blank, "item 1 of the picture, two lines up")
            return
        after = s.wait_shot(lambda shot: grid.cell(shot, 1, 2) == grid.cell(shot, 1, 1),
                            "^C on the row below the shell's")
        blank = grid.cell(after, 40, 10)
        self.assertNotEqual(grid.cell(after, 1, 1), blank, "the shell's ^C")
        for column in (1, 2):
            self.assertEqual(grid.cell(after, column, 2), grid.cell(after, column, 1), f"column {column}")
        self.assertEqual(grid.cell(after, 3, 2), blank, "nothing after ^C")


# The keypad's keys by X key code: with Num Lock off keypad 7 is Home, and so on.
KP = {"Home": "79", "Up": "80", "PgUp": "81", "Left": "83", "Right": "85", "End": "87", "Down": "88",
      "PgDn": "89", "Insert": "90", "Delete": "91", "7": "79", "8": "80", "1": "87", "0": "90"}


def set_num_lock(s, on):
    """Num Lock as the user toggles it: a press and a release of its key, then the server's word."""
    def state():
        return re.search(r"Num Lock:\s+(\w+)", s.x("xset", "q")).group(1)
    if state() != ("on" if on else "off"):
        s.x("xdotool", "keydown", "Num_Lock")
        s.x("xdotool", "keyup", "Num_Lock")
    wait_until(lambda: state() == ("on" if on else "off"), f"Num Lock {'on' if on else 'off'}")


def keep_picture(screen, grid):
    """The first screen as a picture, where QV_EMULATOR_PICTURE names a PNG file (the README's)."""
    path = os.environ.get("QV_EMULATOR_PICTURE")
    if path:
        screen.shot.crop(grid.left, grid.top, 80 * grid.w, 25 * grid.h).png(path)


def describe_cursor(samples, grid):
    """Steady, blinking or hidden, and the shape, from screenshots of a blank screen."""
    shown = [s for s in samples if s]
    if not shown:
        return "hidden"
    ((left, top, right, bottom), count), _ = Counter(shown).most_common(1)[0]
    w, h = right - left + 1, bottom - top + 1
    if w > grid.w or h > grid.h:
        shape = f"{w}x{h} pixels, more than a cell"
    elif count >= 0.8 * grid.w * grid.h:
        shape = "block"
    elif h <= grid.h // 3:
        shape = "underline"
    elif w <= grid.w // 3:
        shape = "bar"
    else:
        shape = f"outline or other {w}x{h}"
    return ("blinking " if len(shown) < len(samples) else "steady ") + shape


for emulator in EMULATORS:
    globals()[emulator.name] = type(emulator.name, (EmulatorTest,), {"emulator": emulator})
del EmulatorTest


def main():
    started = time.monotonic()
    program = unittest.TestProgram(module=__name__, exit=False, verbosity=2)
    result = program.result
    print(f"emulator tests took {time.monotonic() - started:.1f} s", file=sys.stderr)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped and len(result.skipped) >= result.testsRun:
        print(f"emulator tests skipped: {result.skipped[0][1]}")
        sys.exit(77)


if __name__ == "__main__":
    main()
