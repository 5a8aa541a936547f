"""A small model of an xterm-256color terminal: enough of it to know what a
full-screen program has put on the screen, cell by cell.

It knows what curses and dialog send to xterm: cursor moves, erases with the
current background (bce), insert/delete of characters and lines, scrolling
regions, SGR with 8/16/256 colours, REP, the DEC line-drawing set, autowrap
with the pending-wrap column, the alternate screen and cursor-key mode.
"""

DEC_GRAPHICS = {
    "`": "\u25c6", "a": "\u2592", "f": "\u00b0", "g": "\u00b1", "j": "\u2518", "k": "\u2510",
    "l": "\u250c", "m": "\u2514", "n": "\u253c", "o": "\u23ba", "p": "\u23bb", "q": "\u2500",
    "r": "\u23bc", "s": "\u23bd", "t": "\u251c", "u": "\u2524", "v": "\u2534", "w": "\u252c",
    "x": "\u2502", "y": "\u2264", "z": "\u2265", "{": "\u03c0", "|": "\u2260", "}": "\u00a3",
    "~": "\u00b7", "0": "\u2588", "+": "\u2192", ",": "\u2190", "-": "\u2191", ".": "\u2193",
    "h": "\u2592", "i": "\u00a7",
}


class Pen:
    """Graphic rendition: colours are None (the terminal's default) or 0-255."""
    __slots__ = ("fg", "bg", "bold", "underline", "blink", "reverse", "dim", "italic", "invisible")

    def __init__(self):
        self.fg = self.bg = None
        self.bold = self.underline = self.blink = self.reverse = False
        self.dim = self.italic = self.invisible = False

    def copy(self):
        p = Pen()
        for k in Pen.__slots__:
            setattr(p, k, getattr(self, k))
        return p

    def key(self):
        return tuple(getattr(self, k) for k in Pen.__slots__)


DEFAULT_PEN = Pen()

# SGR codes that set or clear renditions: code -> (attribute, value) pairs.
SGR_FLAGS = {
    1: (("bold", True),), 2: (("dim", True),), 3: (("italic", True),), 4: (("underline", True),),
    5: (("blink", True),), 7: (("reverse", True),), 8: (("invisible", True),),
    22: (("bold", False), ("dim", False)), 23: (("italic", False),), 24: (("underline", False),),
    25: (("blink", False),), 27: (("reverse", False),), 28: (("invisible", False),),
}
BLANK = (" ", DEFAULT_PEN.key())


def appearance(cell):
    """What the eye sees in a cell: reverse applied, a blank's foreground dropped."""
    ch, pen = cell
    fg, bg, bold, underline, blink, reverse, dim, italic, invisible = pen
    fg = "dfg" if fg is None else fg
    bg = "dbg" if bg is None else bg
    if reverse:
        fg, bg = bg, fg
    if invisible:
        ch = " "
    if ch == " " and not underline:
        return (" ", None, bg, False, False, False)
    return (ch, fg, bg, bold or dim, underline, blink and ch != " ")


class Terminal:
    def __init__(self, rows=25, cols=80):
        self.rows, self.cols = rows, cols
        self.main = self._blank_grid()
        self.alt = self._blank_grid()
        self.grid = self.main
        self.pen = Pen()
        self.x = self.y = 0
        self.wrap_pending = False
        self.top, self.bottom = 0, rows - 1
        self.saved = (0, 0, Pen(), False)
        self.g = ["B", "B"]
        self.shift_out = False
        self.app_cursor = False
        self.autowrap = True
        self.last_char = " "
        self._state = "ground"
        self._buf = bytearray()
        self._utf8 = bytearray()
        self._utf8_need = 0

    def _blank_grid(self):
        return [[BLANK] * self.cols for _ in range(self.rows)]

    def _blank_cell(self):
        # Erasing fills with the current background (xterm's bce).
        p = Pen()
        p.bg = self.pen.bg
        return (" ", p.key())

    def screen(self):
        return [[appearance(c) for c in row] for row in self.grid]

    # -- input ---------------------------------------------------------
    def feed(self, data):
        for b in data:
            self._byte(b)

    def _byte(self, b):
        st = self._state
        if st == "ground":
            if self._utf8_need:
                if 0x80 <= b < 0xC0:
                    self._utf8.append(b)
                    self._utf8_need -= 1
                    if not self._utf8_need:
                        self._print(self._utf8.decode("utf-8", "replace"))
                    return
                self._utf8_need = 0
            if b == 0x1B:
                self._state = "esc"
                self._buf = bytearray()
            elif b < 0x20 or b == 0x7F:
                self._control(b)
            elif b < 0x80:
                self._print(chr(b))
            elif 0xC0 <= b < 0xE0:
                self._utf8, self._utf8_need = bytearray([b]), 1
            elif 0xE0 <= b < 0xF0:
                self._utf8, self._utf8_need = bytearray([b]), 2
            elif 0xF0 <= b < 0xF8:
                self._utf8, self._utf8_need = bytearray([b]), 3
        elif st == "esc":
            if b == ord("["):
                self._state = "csi"
            elif b == ord("]") or b in (ord("P"), ord("_"), ord("^")):
                self._state = "string"
            elif b in (ord("("), ord(")"), ord("*"), ord("+"), ord("#"), ord(" "), ord("%")):
                self._buf = bytearray([b])
                self._state = "esc_inter"
            else:
                self._state = "ground"
                self._esc(chr(b))
        elif st == "esc_inter":
            self._state = "ground"
            lead = chr(self._buf[0])
            if lead in "()":
                self.g[0 if lead == "(" else 1] = chr(b)
        elif st == "csi":
            if 0x40 <= b <= 0x7E:
                self._state = "ground"
                self._csi(self._buf.decode("latin-1"), chr(b))
            else:
                self._buf.append(b)
        elif st == "string":
            if b == 0x07:
                self._state = "ground"
            elif b == 0x1B:
                self._state = "string_esc"
        elif st == "string_esc":
            self._state = "ground" if b == ord("\\") else "string"

    def _control(self, b):
        if b == 0x0D:
            self.x, self.wrap_pending = 0, False
        elif b in (0x0A, 0x0B, 0x0C):
            self._linefeed()
        elif b == 0x08:
            if self.x > 0:
                self.x -= 1
            self.wrap_pending = False
        elif b == 0x09:
            self.x = min(self.cols - 1, (self.x // 8 + 1) * 8)
        elif b == 0x0E:
            self.shift_out = True
        elif b == 0x0F:
            self.shift_out = False

    def _linefeed(self):
        self.wrap_pending = False
        if self.y == self.bottom:
            self._scroll_up(1)
        elif self.y < self.rows - 1:
            self.y += 1

    def _scroll_up(self, n):
        for _ in range(n):
            del self.grid[self.top]
            self.grid.insert(self.bottom, [self._blank_cell()] * self.cols)

    def _scroll_down(self, n):
        for _ in range(n):
            del self.grid[self.bottom]
            self.grid.insert(self.top, [self._blank_cell()] * self.cols)

    def _print(self, ch):
        if self.g[1 if self.shift_out else 0] == "0":
            ch = DEC_GRAPHICS.get(ch, ch)
        if self.wrap_pending and self.autowrap:
            self.x = 0
            self._linefeed()
        self.grid[self.y][self.x] = (ch, self.pen.key())
        self.last_char = ch
        if self.x == self.cols - 1:
            self.wrap_pending = True
        else:
            self.x += 1

    def _esc(self, c):
        if c == "7":
            self.saved = (self.x, self.y, self.pen.copy(), self.wrap_pending)
        elif c == "8":
            self.x, self.y, pen, self.wrap_pending = self.saved
            self.pen = pen.copy()
        elif c == "M":
            if self.y == self.top:
                self._scroll_down(1)
            elif self.y > 0:
                self.y -= 1
        elif c == "D":
            self._linefeed()
        elif c == "E":
            self.x = 0
            self._linefeed()
        elif c == "c":
            self.__init__(self.rows, self.cols)

    def _csi(self, body, final):
        private = body[:1] if body[:1] in ("?", ">", "=", "<") else ""
        if private:
            body = body[1:]
        inter = ""
        while body and body[-1] in " !\"#$%&'*+":
            inter, body = body[-1] + inter, body[:-1]
        params = [int(p) if p.isdigit() else 0 for p in body.split(";")] if body else []

        def p(i, default):
            return params[i] if len(params) > i and params[i] else default

        if inter:
            return  # DECSCUSR and friends: nothing on the screen
        if private == "?":
            if final in "hl":
                self._modes(params, final == "h")
            return
        if private:
            return
        self.wrap_pending = False if final not in "mb" else self.wrap_pending
        if final in "Hf":
            self.y = min(self.rows - 1, p(0, 1) - 1)
            self.x = min(self.cols - 1, p(1, 1) - 1)
        elif final == "A":
            self.y = max(self.top if self.y >= self.top else 0, self.y - p(0, 1))
        elif final == "B":
            self.y = min(self.bottom if self.y <= self.bottom else self.rows - 1, self.y + p(0, 1))
        elif final == "C":
            self.x = min(self.cols - 1, self.x + p(0, 1))
        elif final == "D":
            self.x = max(0, self.x - p(0, 1))
        elif final == "G" or final == "`":
            self.x = min(self.cols - 1, p(0, 1) - 1)
        elif final == "d":
            self.y = min(self.rows - 1, p(0, 1) - 1)
        elif final == "E":
            self.y, self.x = min(self.rows - 1, self.y + p(0, 1)), 0
        elif final == "F":
            self.y, self.x = max(0, self.y - p(0, 1)), 0
        elif final == "J":
            self._erase_display(p(0, 0))
        elif final == "K":
            self._erase_line(p(0, 0))
        elif final == "X":
            n = p(0, 1)
            row = self.grid[self.y]
            for i in range(self.x, min(self.cols, self.x + n)):
                row[i] = self._blank_cell()
        elif final == "@":
            n = p(0, 1)
            row = self.grid[self.y]
            row[self.x:self.x] = [self._blank_cell()] * n
            del row[self.cols:]
        elif final == "P":
            n = min(p(0, 1), self.cols - self.x)
            row = self.grid[self.y]
            del row[self.x:self.x + n]
            row.extend([self._blank_cell()] * n)
        elif final == "L":
            if self.top <= self.y <= self.bottom:
                for _ in range(p(0, 1)):
                    del self.grid[self.bottom]
                    self.grid.insert(self.y, [self._blank_cell()] * self.cols)
        elif final == "M":
            if self.top <= self.y <= self.bottom:
                for _ in range(p(0, 1)):
                    del self.grid[self.y]
                    self.grid.insert(self.bottom, [self._blank_cell()] * self.cols)
        elif final == "S":
            self._scroll_up(p(0, 1))
        elif final == "T":
            self._scroll_down(p(0, 1))
        elif final == "r":
            self.top = p(0, 1) - 1
            self.bottom = min(self.rows, p(1, self.rows)) - 1
            self.x = self.y = 0
        elif final == "m":
            self._sgr(params or [0])
        elif final == "b":
            for _ in range(p(0, 1)):
                self._print(self.last_char)
        elif final == "s":
            self.saved = (self.x, self.y, self.pen.copy(), False)
        elif final == "u":
            self.x, self.y, pen, _ = self.saved
            self.pen = pen.copy()

    def _modes(self, params, on):
        for m in params:
            if m == 1:
                self.app_cursor = on
            elif m == 7:
                self.autowrap = on
            elif m in (47, 1047, 1049):
                if m == 1049 and on:
                    self.saved = (self.x, self.y, self.pen.copy(), self.wrap_pending)
                if on:
                    self.alt = self._blank_grid()
                    self.grid = self.alt
                else:
                    self.grid = self.main
                    if m == 1049:
                        self.x, self.y, pen, self.wrap_pending = self.saved
                        self.pen = pen.copy()

    def _erase_display(self, mode):
        blank = self._blank_cell()
        if mode == 0:
            self._erase_line(0)
            for r in range(self.y + 1, self.rows):
                self.grid[r] = [blank] * self.cols
        elif mode == 1:
            self._erase_line(1)
            for r in range(0, self.y):
                self.grid[r] = [blank] * self.cols
        else:
            for r in range(self.rows):
                self.grid[r] = [blank] * self.cols

    def _erase_line(self, mode):
        blank = self._blank_cell()
        row = self.grid[self.y]
        lo, hi = (self.x, self.cols) if mode == 0 else (0, self.x + 1) if mode == 1 else (0, self.cols)
        for i in range(lo, hi):
            row[i] = blank

    def _sgr(self, params):
        pen = self.pen
        i = 0
        while i < len(params):
            v = params[i]
            if v == 0:
                self.pen = pen = Pen()
            elif v in SGR_FLAGS:
                for name, value in SGR_FLAGS[v]:
                    setattr(pen, name, value)
            elif 30 <= v <= 37 or 90 <= v <= 97 or v == 39:
                pen.fg = None if v == 39 else v - 30 if v < 90 else v - 90 + 8
            elif 40 <= v <= 47 or 100 <= v <= 107 or v == 49:
                pen.bg = None if v == 49 else v - 40 if v < 100 else v - 100 + 8
            elif v in (38, 48) and i + 1 < len(params):
                if params[i + 1] == 5 and i + 2 < len(params):
                    colour = params[i + 2]
                    i += 2
                elif params[i + 1] == 2 and i + 4 < len(params):
                    colour = ("rgb",) + tuple(params[i + 2:i + 5])
                    i += 4
                else:
                    colour = None
                setattr(pen, "fg" if v == 38 else "bg", colour)
            i += 1
