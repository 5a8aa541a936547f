"""The release qvconfig on a real Linux console: Shift state, tone, screen, ends.

One booted machine serves every row; each row starts the program afresh on
tty1 with no QV.CFG, so the first screen is the colour defaults'.
"""
import array
import os
import sys
import time
import unittest
import wave

from guest import SOURCE_ROOT, Guest, Unavailable

PROGRAM = os.environ.get("QVCONFIG_RELEASE", "")
SHIFT_HOLD_MS = 500  # long enough for the program to ask the console while Shift is down
TONE_TRIES = 3
MIN_TONE_SECONDS, MAX_TONE_SECONDS = 0.035, 0.15  # the tone is 50 ms; QEMU's sound comes in slices
GOLDEN = os.path.join(SOURCE_ROOT, "tests", "editor", "golden", "start_colour.txt")

FRAME_CELL = (5, 5)             # top-left corner of the preview's frame
FG_MARKER_ROW, FG_LEFT = 21, 60  # the marker sits under foreground 0 at column 60
BG_MARKER_COLUMN, BG_TOP = 58, 12
DEFAULT_FRAME = 0x1B            # light cyan on blue
MENU_ITEM_COLUMN, MENU_TOP = 7, 10


def screen_map():
    """The first screen as text rows and attribute rows, as the editor's own tests keep it."""
    with open(GOLDEN, encoding="utf-8") as f:
        lines = f.read().split("\n")
    text = lines[:25]
    attrs = [[int(line[i:i + 2], 16) for i in range(0, 160, 2)] for line in lines[25:50]]
    return text, attrs


def fg_marker_column(screen):
    columns = [c for c in range(FG_LEFT, FG_LEFT + 16) if screen.char(c, FG_MARKER_ROW) == "▲"]
    return columns[0] if len(columns) == 1 else None


def bg_marker_row(screen):
    rows = [r for r in range(BG_TOP, BG_TOP + 8) if screen.char(BG_MARKER_COLUMN, r) == "►"]
    return rows[0] if len(rows) == 1 else None


def highlighted_items(screen, first):
    """The menu items drawn in the colour of item 1 on the first screen, where it is highlighted."""
    selected = first.attr(MENU_ITEM_COLUMN, MENU_TOP + 1)
    return [i for i in range(1, 12) if screen.attr(MENU_ITEM_COLUMN, MENU_TOP + i) == selected]


def visible(text, attrs):
    """Attributes as they show: a blank shows only its background.

    The console clears to the end of a line in normal intensity, so a row's
    trailing blanks may lose a bright foreground that nobody can see.
    """
    return [[a & 0xF0 if text[r][c] == " " else a for c, a in enumerate(row)]
            for r, row in enumerate(attrs)]


# --- the rows ------------------------------------------------------------------------------

def first_screen_matches_the_map(t, g, first):
    text, attrs = screen_map()
    shown, expected = visible(first.text, first.attrs), visible(text, attrs)
    for row in [1] + list(range(10, 23)) + list(range(2, 10)) + [23, 24, 25]:  # title, menu, palette first
        t.assertEqual(first.text[row - 1], text[row - 1], f"characters of row {row}")
        t.assertEqual(shown[row - 1], expected[row - 1], f"attributes of row {row}")


def shift_right_recolours_the_frame(t, g, first):
    t.assertEqual(first.attr(*FRAME_CELL), DEFAULT_FRAME)
    g.key("shift-right", SHIFT_HOLD_MS)
    after = g.wait_screen(lambda s: s.attr(*FRAME_CELL) != DEFAULT_FRAME, "the frame colour to change")
    t.assertEqual(after.attr(*FRAME_CELL), DEFAULT_FRAME + 1)
    t.assertEqual(fg_marker_column(first), FG_LEFT + 11)
    t.assertEqual(fg_marker_column(after), FG_LEFT + 12)


def right_alone_changes_no_colour(t, g, first):
    # Down shows that Right has been read: keys arrive in order.
    g.key("right")
    g.key("down")
    after = g.wait_screen(lambda s: highlighted_items(s, first) == [2], "item 2 to be highlighted")
    t.assertEqual(after.attr(*FRAME_CELL), DEFAULT_FRAME)
    t.assertEqual(after.text[:9], first.text[:9])
    t.assertEqual(after.attrs[:9], first.attrs[:9])


def shift_down_moves_the_background_marker(t, g, first):
    t.assertEqual(bg_marker_row(first), BG_TOP + 1)
    g.key("shift-down", SHIFT_HOLD_MS)
    after = g.wait_screen(lambda s: bg_marker_row(s) != BG_TOP + 1, "the background marker to move")
    t.assertEqual(bg_marker_row(after), BG_TOP + 2)
    t.assertEqual(after.attr(*FRAME_CELL), 0x2B)


def end_enter_y_writes_the_file(t, g, first):
    for key in ("end", "ret", "y"):
        g.key(key)
    t.assertEqual(g.exit_code(), 0)
    data = g.config_file()
    t.assertIsNotNone(data, "no QV.CFG was written")
    t.assertEqual(len(data), 139)
    t.assertEqual(data[2:40], b"Quorvelladine 2.00 Configuration File.")


def ctrl_c_ends_with_255_below_the_picture(t, g, first):
    g.key("ctrl-c")
    t.assertEqual(g.exit_code(), 255)
    after = g.settled()
    caret = [i for i, row in enumerate(after.text) if row.rstrip() == "^C"]
    t.assertTrue(caret, f"no ^C on the screen:\n{after}")
    above = [row for row in after.text[:caret[-1]] if row.strip()]
    picture = [row for row in first.text if row.strip()]
    # The screen moves up once to make room below the picture, and once more
    # for the line feed after ^C on the last row: the top two rows go.
    t.assertGreaterEqual(len(above), len(picture) - 2, f"the picture is gone:\n{after}")
    t.assertEqual(above, picture[len(picture) - len(above):])
    before, now = g.terminal_settings()
    t.assertEqual(now, before)
    t.assertEqual(g.config_file(), None)


def shift_f6_answers_y_at_the_save_question(t, g, first):
    # The kernel's keymap sends ESC [ 29 ~ for Shift+F6, whose PC scan code 89 reads as Y.
    for key in ("end", "ret"):
        g.key(key)
    g.wait_screen(lambda s: "Save CONFIG file? [Y/n]" in s.text[24], "the save question")
    g.key("shift-f6", SHIFT_HOLD_MS)
    t.assertEqual(g.exit_code(), 0)
    data = g.config_file()
    t.assertIsNotNone(data, "no QV.CFG was written")
    t.assertEqual(len(data), 139)


def normal_end_leaves_a_blank_screen(t, g, first):
    for key in ("end", "ret", "n"):
        g.key(key)
    t.assertEqual(g.exit_code(), 0)
    after = g.settled()
    t.assertEqual([row for row in after.text if row.strip()], [], f"the screen is not blank:\n{after}")
    t.assertEqual(after.cursor, (1, 1))
    before, now = g.terminal_settings()
    t.assertEqual(now, before)


def tone_heard(path):
    """Seconds of sound recorded at `path`, and its pitch in Hz (0 when silent).

    The speaker's sound is a square wave: the pitch comes from the length of
    its whole half-periods, the first and last may be cut.
    """
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))[::channels]
    sounding = [i for i, v in enumerate(samples) if abs(v) > 1000]
    if not sounding:
        return 0.0, 0.0
    halves, run = [], 1
    for i in range(sounding[0] + 1, sounding[-1] + 1):
        if (samples[i] > 0) == (samples[i - 1] > 0):
            run += 1
        else:
            halves.append(run)
            run = 1
    whole = halves[1:] or halves or [run]
    return (sounding[-1] - sounding[0] + 1) / rate, rate / (2 * sum(whole) / len(whole))


def left_at_field_start_sounds_the_tone(t, g, first):
    for key in ("end", "up", "ret"):
        g.key(key)
    g.wait_screen(lambda s: s.text[24].startswith("New Signature:") and s.cursor == (16, 25),
                  "the signature field")
    # A busy host makes QEMU drop a little sound at either end, never add
    # any, so the longest of a few recordings is the truest.
    tones = []
    for _ in range(TONE_TRIES):
        recording = g.start_recording()
        g.key("left")
        time.sleep(0.6)
        g.stop_recording()
        tones.append(tone_heard(recording))
        if tones[-1][0] >= MIN_TONE_SECONDS:
            break
    seconds, hertz = max(tones)
    heard = ", ".join(f"{s * 1000:.0f} ms at {h:.0f} Hz" for s, h in tones)
    t.assertTrue(MIN_TONE_SECONDS <= seconds <= MAX_TONE_SECONDS, f"not about 50 ms of sound: {heard}")
    for s, h in tones:
        t.assertTrue(s == 0 or 95 <= h <= 105, f"not the 100 Hz tone: {heard}")


ROWS = [
    first_screen_matches_the_map,
    shift_right_recolours_the_frame,
    right_alone_changes_no_colour,
    shift_down_moves_the_background_marker,
    end_enter_y_writes_the_file,
    ctrl_c_ends_with_255_below_the_picture,
    normal_end_leaves_a_blank_screen,
    left_at_field_start_sounds_the_tone,
    shift_f6_answers_y_at_the_save_question,
]


class LinuxConsole(unittest.TestCase):
    guest = None

    @classmethod
    def setUpClass(cls):
        try:
            cls.guest = Guest(PROGRAM)
        except Unavailable as e:
            if os.environ.get("CI") == "true":
                raise AssertionError(f"the console tests must run under CI: {e}") from None
            raise unittest.SkipTest(str(e)) from None
        print(f"\nconsole booted in {cls.guest.boot_seconds:.1f} s", file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        if cls.guest:
            cls.guest.close()

    def tearDown(self):
        # Leave tty1 free for the next row.
        if self.guest.running():
            self.guest.key("ctrl-c")
            self.guest.exit_code()


def _row_test(check):
    def test(self):
        g = self.guest
        g.start()
        first = g.wait_screen(lambda s: "picking look" in s.text[17] and "▲" in s.text[20], "the editor")
        check(self, g, first)
    test.__doc__ = check.__name__.replace("_", " ")
    return test


for number, row in enumerate(ROWS, 1):
    setattr(LinuxConsole, f"test_{number}_{row.__name__}", _row_test(row))


def main():
    started = time.monotonic()
    result = unittest.main(exit=False, verbosity=2).result
    print(f"console label took {time.monotonic() - started:.1f} s", file=sys.stderr)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped and len(result.skipped) >= result.testsRun:  # every row skipped, or the class
        print(f"console tests skipped: {result.skipped[0][1]}")
        sys.exit(77)


if __name__ == "__main__":
    main()
