"""Runs the real qvconfig inside tmux and reads its screen back.

Each Session owns one tmux server, whose socket lies in the session's own
scratch directory (tmux -S) and goes with it, and a copy of the program
there; it records the program's exit code, the terminal settings before and
after, and every byte the program wrote.
"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

PROGRAM = os.environ.get("QVCONFIG", "")
TIMEOUT = float(os.environ.get("QV_E2E_TIMEOUT", "10"))

HEADER = bytes([40, 8]) + b"Quorvelladine 2.00 Configuration File." + bytes([26])


def default_image(**changes):
    """The 139 bytes a save writes from the colour defaults, with changes by offset."""
    data = bytearray(139)
    data[0:41] = HEADER
    data[129:139] = bytes([27, 30, 23, 12, 14, 9, 254, ord("F"), 0, 0])
    for offset, value in changes.items():
        data[int(offset.lstrip("o"))] = value
    return bytes(data)


class Cell:
    __slots__ = ("char", "fg", "bg", "bold", "reverse", "underline", "blink")

    def __init__(self, char, state):
        self.char = char
        self.fg, self.bg, self.bold, self.reverse, self.underline, self.blink = state

    def __repr__(self):
        return f"Cell({self.char!r}, fg={self.fg}, bg={self.bg}, bold={self.bold}, rev={self.reverse})"


SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_styled(text):
    """Rows of Cells from `tmux capture-pane -e` output."""
    fg = bg = None
    bold = reverse = underline = blink = False
    rows, row = [], []
    i = 0
    while i < len(text):
        m = SGR.match(text, i)
        if m:
            params = [int(p) if p else 0 for p in m.group(1).replace(":", ";").split(";")]
            j = 0
            while j < len(params):
                p = params[j]
                if p == 0:
                    fg = bg = None
                    bold = reverse = underline = blink = False
                elif p == 1: bold = True
                elif p == 22: bold = False
                elif p == 4: underline = True
                elif p == 24: underline = False
                elif p == 5: blink = True
                elif p == 25: blink = False
                elif p == 7: reverse = True
                elif p == 27: reverse = False
                elif 30 <= p <= 37: fg = p - 30
                elif 90 <= p <= 97: fg = p - 90 + 8
                elif p == 39: fg = None
                elif 40 <= p <= 47: bg = p - 40
                elif 100 <= p <= 107: bg = p - 100 + 8
                elif p == 49: bg = None
                elif p in (38, 48) and j + 2 < len(params) and params[j + 1] == 5:
                    if p == 38: fg = params[j + 2]
                    else: bg = params[j + 2]
                    j += 2
                j += 1
            i = m.end()
            continue
        ch = text[i]
        if ch == "\n":
            rows.append(row)
            row = []
        elif ch != "\x1b":
            row.append(Cell(ch, (fg, bg, bold, reverse, underline, blink)))
        i += 1
    if row:
        rows.append(row)
    return rows


class Session:
    def __init__(self, term="tmux-256color", width=80, height=25, env=None, files=None,
                 prepare=None, prefix="", hold=False, command="{program}"):
        """`prepare` gets the copy's path before it starts; `prefix` goes before the command;
        `hold` keeps the pane alive after the end, so the screen and cursor stay as the program left them;
        `command` is the shell text that starts the program, where {program} stands."""
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("QVCONFIG does not name the built program")
        if not shutil.which("tmux"):
            raise unittest.SkipTest("tmux is not installed")
        self.dir = tempfile.mkdtemp(prefix="qv-e2e-")
        self.program = os.path.join(self.dir, "qvconfig")
        shutil.copy(PROGRAM, self.program)
        if prepare:
            prepare(self.program)
        for name, content in (files or {}).items():
            path = os.path.join(self.dir, name)
            if content is None:
                os.mkdir(path)
            else:
                with open(path, "wb") as f:
                    f.write(content)
        # Not in tmux's shared socket directory, where a dead server's socket stays.
        self.socket = os.path.join(self.dir, "tmux.sock")
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write(f'set -g default-terminal "{term}"\n')
            f.write("set -g remain-on-exit on\n")
            f.write("set -g status off\n")
            f.write("set -sg escape-time 0\n")
        env_words = " ".join(f"{k}={shlex.quote(v)}" for k, v in (env or {}).items())
        script = (
            f"trap : INT QUIT; cd {self.dir} && while [ ! -e go ]; do sleep 0.01; done; stty -g > stty.before; "
            + command.format(program=f"{prefix} env ASAN_OPTIONS=detect_leaks=0 {env_words} {self.program}")
            + "; echo $? > rc; "
            f"stty -g > stty.after" + ("; while :; do sleep 1; done" if hold else "")
        )
        self.tmux("-f", conf, "new-session", "-d", "-x", str(width), "-y", str(height), "sh", "-c", script)
        self.tmux("pipe-pane", "-O", f"cat >> {self.dir}/output")
        open(os.path.join(self.dir, "go"), "w").close()  # start only once its output is recorded

    # --- tmux -----------------------------------------------------------------
    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def keys(self, *names):
        for name in names:
            self.tmux("send-keys", name)
            time.sleep(0.02)

    def text(self, literal):
        self.tmux("send-keys", "-l", literal)

    def resize(self, width, height):
        self.tmux("resize-window", "-x", str(width), "-y", str(height))

    # --- reading the screen -------------------------------------------------------
    def cursor(self):
        """The cursor's 0-based column and row in the pane."""
        x, y = self.tmux("display", "-p", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def lines(self):
        return self.tmux("capture-pane", "-p").split("\n")

    def all_text(self):
        """The screen and what scrolled off it."""
        return self.tmux("capture-pane", "-p", "-S", "-")

    def styled(self):
        return parse_styled(self.tmux("capture-pane", "-p", "-e", "-N"))

    def cell(self, column, row):
        """Cell at 1-based column and row of the pane."""
        rows = self.styled()
        line = rows[row - 1] if row - 1 < len(rows) else []
        return line[column - 1] if column - 1 < len(line) else Cell(" ", (None,) * 2 + (False,) * 4)

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {what}; screen:\n" + "\n".join(self.lines()))

    def wait_text(self, needle):
        self.wait_for(lambda: any(needle in line for line in self.lines()), repr(needle))

    def wait_editor(self):
        self.wait_text("Tagline Window Frame")
        self.wait_text("picking look")

    # --- the program ----------------------------------------------------------------
    def pid(self):
        out = subprocess.run(["pgrep", "-f", "-x", self.program], capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else None

    def signal(self, sig):
        self.wait_for(lambda: self.pid() is not None, "the program to run")
        os.kill(self.pid(), sig)

    def exit_code(self):
        path = os.path.join(self.dir, "rc")
        self.wait_for(lambda: self._written("rc"), "the program to end")
        self.wait_for(lambda: self._written("stty.after"), "the terminal settings")
        return int(open(path).read())

    def _written(self, name):
        """A file the wrapper writes exists and holds a whole line."""
        path = os.path.join(self.dir, name)
        return os.path.exists(path) and open(path).read().endswith("\n")

    def file(self, name="QV.CFG"):
        path = os.path.join(self.dir, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def output(self):
        path = os.path.join(self.dir, "output")
        return open(path, "rb").read() if os.path.exists(path) else b""

    def terminal_restored(self):
        """Problems with the terminal after the program ended (empty when none)."""
        problems = []
        before = open(os.path.join(self.dir, "stty.before")).read()
        after = open(os.path.join(self.dir, "stty.after")).read()
        if before != after:
            problems.append(f"terminal settings changed: {before.strip()} -> {after.strip()}")
        # tmux passes the last bytes on to the recording a little after the program
        # has ended, so give it a moment before judging them.
        deadline = time.monotonic() + 2
        while self._output_problems() and time.monotonic() < deadline:
            time.sleep(0.05)
        return problems + self._output_problems()

    def _output_problems(self):
        problems = []
        out = self.output()
        enter, leave = out.rfind(b"\x1b[?1049h"), out.rfind(b"\x1b[?1049l")
        if enter >= 0 and leave < enter:
            problems.append("the alternate screen was not left")
        hide, show = out.rfind(b"\x1b[?25l"), out.rfind(b"\x1b[?25h")
        if hide >= 0 and show < hide:
            problems.append("the cursor was left hidden")
        return problems
