"""Bytes that real terminals and links send, read as the keys the user pressed."""
import time
import unittest

from qvterm import Session, default_image


def send_bytes(s, data):
    s.tmux("send-keys", "-H", *(f"{b:02x}" for b in data))


def open_signature(s):
    s.wait_editor()
    s.keys("Home", "Up", "Up", "Enter")  # item 10
    s.wait_text("New Signature:")


def wait_field(s, text):
    s.wait_for(lambda: any(line.rstrip() == "New Signature: " + text for line in s.lines()),
               f"the field to read {text!r}")


def quit_and_save(s):
    s.wait_for(lambda: "New Signature" not in "".join(s.lines()), "the signature edit to end")
    s.keys("End", "Enter")
    s.wait_text("Save CONFIG file? [Y/n]")
    s.keys("y")


class Backspace(unittest.TestCase):
    def test_a_terminal_whose_backspace_sends_ctrl_h_deletes_one_character(self):
        # vt220 declares ^H as its Backspace; inside tmux the erase character stays ^?.
        with Session(term="vt220") as s:
            open_signature(s)
            s.text("abcd")
            s.keys("C-h")     # the vt220's Backspace
            s.keys("BSpace")  # ^?, which such terminals send for Delete
            wait_field(s, "ab")
            s.keys("Enter")
            quit_and_save(s)
            self.assertEqual(s.exit_code(), 0)
            saved = s.file()  # vt220 has no colours, so the rest is the monochrome set
            self.assertEqual(saved[115:118], bytes([2]) + b"ab")
            self.assertEqual(saved[138], 1)

    def test_an_xterm_like_terminal_keeps_ctrl_backspace_as_clear_all(self):
        with Session(term="xterm-256color") as s:
            open_signature(s)
            s.text("abcd")
            s.keys("BSpace")
            wait_field(s, "abc")
            s.keys("C-h")  # what xterm sends for Ctrl+Backspace
            s.keys("Enter")
            s.wait_text("Use default signature? [Y/n]")
            s.keys("n")
            quit_and_save(s)
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file(), default_image(o138=1))


class SplitSequences(unittest.TestCase):
    def test_shift_right_split_after_its_esc_is_still_shift_right(self):
        with Session() as s:
            s.wait_editor()
            send_bytes(s, b"\x1b")
            time.sleep(0.2)  # the link holds back the rest
            s.text("[1;2C")
            s.keys("End", "Enter")
            s.wait_text("Save CONFIG file? [Y/n]")
            s.keys("y")
            self.assertEqual(s.exit_code(), 0)
            # item 1 (frame) took the next foreground; the 2 did not move the highlight
            self.assertEqual(s.file(), default_image(o129=28))


class NotKeys(unittest.TestCase):
    """What terminals send besides keys: replies, pictures typed as characters, pastes."""

    REPLIES = [
        ("X10 mouse report", b"\x1b[M 28"),
        ("OSC 11 colour, ST", b"\x1b]11;rgb:0000/0000/0000\x1b\\"),
        ("OSC 11 colour, BEL", b"\x1b]11;rgb:0000/0000/0000\x07"),
        ("DCS version", b"\x1bP>|XTerm(388)\x1b\\"),
        ("mode report", b"\x1b[?2026;2$y"),
        ("mode report of a cursor mode", b"\x1b[?1;2$y"),
        ("the picture of Enter typed", "\u266a".encode()),
        ("the picture of Esc typed", "\u2190".encode()),
    ]

    def test_a_reply_between_typed_letters_leaves_only_the_letters(self):
        with Session() as s:
            open_signature(s)
            for name, reply in self.REPLIES:
                with self.subTest(name):
                    s.keys("C-h")  # Ctrl+Backspace: an empty field for each
                    s.text("AB")
                    send_bytes(s, reply)
                    s.text("CD")
                    wait_field(s, "ABCD")

    def test_a_pause_inside_a_key_keeps_the_edit_going(self):
        with Session() as s:
            open_signature(s)
            s.text("ABC")
            wait_field(s, "ABC")
            send_bytes(s, b"\x1b[")
            time.sleep(0.15)  # longer than the Esc wait
            send_bytes(s, b"H")  # Home
            s.text("X")
            wait_field(s, "XABC")

    def test_a_paste_in_the_menu_changes_and_saves_nothing(self):
        with Session() as s:
            s.wait_editor()
            send_bytes(s, b"\x1b[200~note 8\r yes \x1b[201~")
            s.keys("End", "Enter")
            s.wait_text("Save CONFIG file? [Y/n]")
            self.assertIsNone(s.file())
            s.keys("y")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file(), default_image())

    def test_a_paste_in_the_field_is_typed_without_its_controls(self):
        with Session() as s:
            open_signature(s)
            s.text("AB")
            send_bytes(s, b"\x1b[200~x\ty\r\x1b[Az\x7f\x1b[201~")
            s.text("CD")
            wait_field(s, "ABxy[AzCD")
            s.keys("Enter")
            quit_and_save(s)
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file()[115:125], bytes([9]) + b"ABxy[AzCD")


class KeyForms(unittest.TestCase):
    """Keys in the forms the console, rxvt and 8-bit terminals send them."""

    def test_rxvt_alt_up_ends_the_field_keeping_the_text(self):
        with Session(term="rxvt-unicode-256color", env={"LC_ALL": "C.UTF-8"}) as s:
            open_signature(s)
            s.text("AB")
            wait_field(s, "AB")
            send_bytes(s, b"\x1b\x1b[A")  # Alt+Up: an extended key the field does not use
            quit_and_save(s)
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file()[115:118], bytes([2]) + b"AB")

    def test_rxvt_alt_arrows_mean_nothing_in_the_menu(self):
        with Session(term="rxvt-unicode-256color", env={"LC_ALL": "C.UTF-8"}) as s:
            s.wait_editor()
            send_bytes(s, b"\x1b\x1b[a")  # Alt+Shift+Up: no colour changes
            send_bytes(s, b"\x1b\x1b[A")  # Alt+Up: the highlight stays on item 1
            send_bytes(s, b"\x1b[c")       # rxvt's Shift+Right: the next foreground of item 1
            s.keys("End", "Enter")
            s.wait_text("Save CONFIG file? [Y/n]")
            s.keys("y")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file(), default_image(o129=28))

    EIGHT_BIT = [
        # locale, what comes between the typed letters
        ("C", b"\x9b12;40R"),                     # an 8-bit CSI: a cursor position report
        ("C", b"\x901$r0m\x9c"),                   # a DCS reply ended by an 8-bit ST
        ("C", b"\x9d11;rgb:0/0/0\x9c"),            # an OSC reply
        ("C.UTF-8", b"\xc2\x9b12;40R"),           # the same as UTF-8 characters
        ("C.UTF-8", b"\xc2\x9b?2026;2$y"),
        ("C.UTF-8", b"\xc2\x901$r0m\xc2\x9c"),
        ("C.UTF-8", b"\xc2\x9d11;rgb:0/0/0\xc2\x9c"),
        ("C.UTF-8", b"\xe0\x80\xaf"),              # an overlong /
        ("C.UTF-8", b"\xe0\x81\x81\xe0\x81\xbe"),  # an overlong A and ~
    ]

    def test_eight_bit_controls_and_overlong_characters_type_nothing(self):
        for locale in ("C", "C.UTF-8"):
            with Session(env={"LC_ALL": locale}) as s:
                open_signature(s)
                for form_locale, between in self.EIGHT_BIT:
                    if form_locale != locale:
                        continue
                    with self.subTest(locale=locale, bytes=between):
                        s.keys("C-h")  # Ctrl+Backspace: an empty field for each
                        s.text("AB")
                        send_bytes(s, between)
                        s.text("CD")
                        wait_field(s, "ABCD")

    def test_shift_f6_on_the_console_answers_y(self):
        # The kernel's keymap sends ESC [ 29 ~ for Shift+F6, whose scan code 89 reads as Y.
        with Session(term="linux") as s:
            s.wait_editor()
            s.keys("End", "Enter")
            s.wait_text("Save CONFIG file? [Y/n]")
            send_bytes(s, b"\x1b[29~")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file(), default_image())

    def test_a_start_marker_inside_a_paste_types_nothing(self):
        with Session() as s:
            open_signature(s)
            send_bytes(s, b"\x1b[200~x\x1b[200~y\x1b[201~")
            s.text("z")
            wait_field(s, "xyz")


class ControlKeys(unittest.TestCase):
    def test_ctrl_space_is_an_extended_key_and_the_next_byte_stays_a_character(self):
        with Session() as s:
            s.wait_editor()
            send_bytes(s, b"\x00O")  # Ctrl+Space, then O already waiting
            s.keys("Enter")          # on item 1: nothing
            s.keys("End", "Enter")
            s.wait_text("Save CONFIG file? [Y/n]")
            s.keys("n")
            self.assertEqual(s.exit_code(), 0)
            self.assertIsNone(s.file())

    def test_ctrl_c_reported_as_an_extended_key_breaks_off(self):
        with Session() as s:
            s.wait_editor()
            send_bytes(s, b"\x1b[99;5u")
            self.assertEqual(s.exit_code(), 255)
            self.assertIn("^C", s.all_text())
            self.assertEqual(s.terminal_restored(), [])


class RefusalTone(unittest.TestCase):
    """The field answers every character it refuses with one tone (the terminal's
    bell here), whatever the character; a paste sounds it once in all."""

    REFUSED = [
        ("a letter of code page 437 outside ASCII", "\u00e9".encode()),
        ("the euro sign", "\u20ac".encode()),
        ("an emoji", "\U0001F600".encode()),
        ("a CJK character", "\u6f22".encode()),
        ("a combining acute", "\u0301".encode()),
        ("a byte that is no character", b"\xff"),
    ]

    def test_each_refused_character_sounds_once_and_a_paste_once_in_all(self):
        with Session() as s:
            bells = lambda: s.output().count(b"\x07")
            open_signature(s)
            typed = ""
            for name, character in self.REFUSED:
                with self.subTest(name):
                    before = bells()
                    send_bytes(s, character)
                    s.text("x")
                    typed += "x"
                    wait_field(s, typed)
                    s.wait_for(lambda: bells() > before, "the tone")
                    time.sleep(0.1)
                    self.assertEqual(bells() - before, 1)
            before = bells()
            refused = b"".join(character for _, character in self.REFUSED)
            send_bytes(s, b"\x1b[200~" + refused + b"ab" + refused + b"\x1b[201~")
            wait_field(s, typed + "ab")
            s.wait_for(lambda: bells() > before, "the tone")
            time.sleep(0.2)
            self.assertEqual(bells() - before, 1)


# The shell's keys, as the terminal sends them with `stty sane`.
CTRL_C, CTRL_BACKSLASH, CTRL_Z = b"\x03", b"\x1c", b"\x1a"
SHELL_KEYS = [("ctrl_c", CTRL_C), ("ctrl_backslash", CTRL_BACKSLASH), ("ctrl_z", CTRL_Z)]
PASTE_START, PASTE_END = b"\x1b[200~", b"\x1b[201~"


def with_stty(settings):
    """The program started under other terminal settings, which are put back after it."""
    return f"stty {settings}; {{program}}; r=$?; stty $(cat stty.before); (exit $r)"


class ShellKeys(unittest.TestCase):
    """Ctrl-C, Ctrl-\\ and Ctrl-Z are read by the program itself: typed, they
    act as their signals would; pasted, they are text like any other control."""

    def test_a_paste_holding_one_in_the_field_keeps_the_edit(self):
        for name, key in SHELL_KEYS:
            with self.subTest(name), Session() as s:
                open_signature(s)
                s.text("AB")
                send_bytes(s, PASTE_START + b"ab" + key + b"cd" + PASTE_END)
                s.text("CD")
                wait_field(s, "ABabcdCD")
                s.keys("Enter")
                quit_and_save(s)
                self.assertEqual(s.exit_code(), 0)
                self.assertEqual(s.file()[115:124], bytes([8]) + b"ABabcdCD")

    def test_a_paste_holding_one_in_the_menu_is_ignored_and_the_edits_kept(self):
        for name, key in SHELL_KEYS:
            with self.subTest(name), Session() as s:
                s.wait_editor()
                s.keys("S-Right")
                s.wait_for(lambda: s.cell(5, 5).fg != 87, "the frame colour to change")
                # Read as typed, the 2 would move the highlight to item 2.
                send_bytes(s, PASTE_START + b"ab" + key + b"2cd" + PASTE_END)
                s.keys("S-Right", "End", "Enter")
                s.wait_text("Save CONFIG file? [Y/n]")
                s.keys("y")
                self.assertEqual(s.exit_code(), 0)
                self.assertEqual(s.file(), default_image(o129=29))

    def test_y_typed_just_before_ctrl_c_at_the_save_question_saves_nothing(self):
        with Session() as s:
            s.wait_editor()
            s.keys("End", "Enter")
            s.wait_text("Save CONFIG file? [Y/n]")
            send_bytes(s, b"y" + CTRL_C)
            self.assertEqual(s.exit_code(), 255)
            self.assertIn("^C", s.all_text())
            self.assertIsNone(s.file())
            self.assertEqual(s.terminal_restored(), [])

    def test_stty_intr_names_the_key_that_breaks_off(self):
        with Session(command=with_stty("intr ^X")) as s:
            s.wait_editor()
            s.keys("S-Right")
            s.wait_for(lambda: s.cell(5, 5).fg != 87, "the frame colour to change")
            changed = s.cell(5, 5).fg
            send_bytes(s, CTRL_C)  # an ordinary key now, without a meaning in the menu
            s.keys("S-Right")
            s.wait_for(lambda: s.cell(5, 5).fg != changed, "the frame colour to change again")
            send_bytes(s, b"\x18")
            self.assertEqual(s.exit_code(), 255)
            self.assertIn("^C", s.all_text())
            self.assertIsNone(s.file())
            self.assertEqual(s.terminal_restored(), [])

    def test_stty_intr_undef_leaves_ctrl_c_without_a_meaning(self):
        with Session(command=with_stty("intr undef")) as s:
            s.wait_editor()
            send_bytes(s, CTRL_C)
            s.keys("S-Right", "End", "Enter")
            s.wait_text("Save CONFIG file? [Y/n]")
            s.keys("y")
            self.assertEqual(s.exit_code(), 0)
            self.assertEqual(s.file(), default_image(o129=28))
            self.assertEqual(s.terminal_restored(), [])


if __name__ == "__main__":
    unittest.main()
