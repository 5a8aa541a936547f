"""Runs the release qvconfig in a desktop terminal emulator on an X display of
its own, presses keys as real X key events and reads the window's pixels back.

A Session owns an Xvfb server (it picks a free display itself), one emulator
window on it, and a scratch directory with a copy of the program, so QV.CFG is
written there. A small shell script inside the window reports the terminal's
type and size, waits until the test says go, runs the program, records its
exit code and then stays, so the screen and the cursor stay as the program
left them. Closing the session stops the emulator and the server by their
process ids, also after a failure.
"""
import os
import select
import shutil
import subprocess
import tempfile
import time

PROGRAM = os.environ.get("QVCONFIG_RELEASE", "")
TIMEOUT = float(os.environ.get("QV_EMULATOR_TIMEOUT", "10"))
CONVERT = "/usr/bin/convert"  # ImageMagick's; another program of that name may come first on PATH
FAINT = 16  # largest difference in any channel for a pixel to count as the background it is on
TOOLS = [("Xvfb", "xvfb"), ("xdotool", "xdotool"), (CONVERT, "imagemagick"), ("xset", "x11-xserver-utils")]

SCRIPT = """trap : INT QUIT
cd '{dir}' || exit 1
printf '{first}'
{{ echo "$TERM"; stty size; }} > ready.part && mv ready.part ready
while [ ! -e go ]; do sleep 0.02; done
./qvconfig; echo $? > rc.part; mv rc.part rc
while :; do sleep 1; done
"""


class Unavailable(Exception):
    """What the emulator tests need is missing here; the message says what."""


def missing_tools(command, package):
    """Package names of the tools this machine lacks for one emulator."""
    return [p for name, p in TOOLS + [(command, package)] if not shutil.which(name)]


def wait_until(predicate, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.02)


class Shot:
    """One screenshot of the window: width, height and RGB bytes."""

    def __init__(self, ppm):
        parts = ppm.split(maxsplit=4)  # P6, width, height, maximum, pixels
        if len(parts) < 5 or parts[0] != b"P6" or parts[3] != b"255":
            raise AssertionError("ImageMagick gave no 8-bit PPM screenshot")
        self.width, self.height = int(parts[1]), int(parts[2])
        self.data = parts[4][:self.width * self.height * 3]

    def __eq__(self, other):
        return isinstance(other, Shot) and self.data == other.data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def pixels(self, x, y, w, h):
        return [self.pixel(x + dx, y + dy) for dy in range(h) for dx in range(w)]

    def bounds_of(self, rgb):
        """Left, top, right, bottom of the pixels of exactly this colour, or None."""
        pattern, stride = bytes(rgb), self.width * 3
        left = top = right = bottom = None
        for y in range(self.height):
            row = self.data[y * stride:(y + 1) * stride]
            xs = [i // 3 for i in _aligned_finds(row, pattern)]
            if xs:
                top = y if top is None else top
                bottom = y
                left = min(xs[0], left if left is not None else xs[0])
                right = max(xs[-1], right if right is not None else xs[-1])
        return None if top is None else (left, top, right, bottom)

    def difference_box(self, rgb):
        """Bounds of the pixels that are not this colour, and their number; None when there are none.
        A pixel within FAINT of the colour counts as it: mlterm leaves such traces after a clear."""
        plain, stride = bytes(rgb) * self.width, self.width * 3
        box, count = None, 0
        for y in range(self.height):
            row = self.data[y * stride:(y + 1) * stride]
            if row == plain:
                continue
            xs = [x for x in range(self.width)
                  if max(abs(a - b) for a, b in zip(row[3 * x:3 * x + 3], rgb)) > FAINT]
            if not xs:
                continue
            count += len(xs)
            if box is None:
                box = [xs[0], y, xs[-1], y]
            box = [min(box[0], xs[0]), box[1], max(box[2], xs[-1]), y]
        return None if box is None else (tuple(box), count)

    def crop(self, left, top, width, height):
        """The part of the shot from (left, top), width by height pixels."""
        part = Shot.__new__(Shot)
        part.width, part.height = width, height
        stride = self.width * 3
        part.data = b"".join(self.data[(top + y) * stride + left * 3:(top + y) * stride + (left + width) * 3]
                             for y in range(height))
        return part

    def png(self, path):
        header = f"P6\n{self.width} {self.height}\n255\n".encode()
        subprocess.run([CONVERT, "ppm:-", path], input=header + self.data, check=True)


def _aligned_finds(row, pattern):
    """The first and last whole-pixel positions of `pattern` in `row`."""
    found = []
    i = row.find(pattern)
    while i >= 0 and i % 3:
        i = row.find(pattern, i + 1)
    if i < 0:
        return found
    found.append(i)
    j = row.rfind(pattern)
    while j >= 0 and j % 3:
        j = row.rfind(pattern, 0, j + 2)
    if j > i:
        found.append(j)
    return found


class Grid:
    """Where the 80x25 cells lie in the window's pixels."""

    def __init__(self, left, top, cell_width, cell_height):
        self.left, self.top, self.w, self.h = left, top, cell_width, cell_height

    def cell(self, shot, column, row):
        """The pixels of one cell, 1-based column and row."""
        return shot.pixels(self.left + (column - 1) * self.w, self.top + (row - 1) * self.h, self.w, self.h)

    def __repr__(self):
        return f"cells of {self.w}x{self.h} pixels from ({self.left}, {self.top})"


class Session:
    def __init__(self, argv, first_text="", env=None, home_files=()):
        """`argv(script)` is the emulator's command line that runs the shell text `script`
        in a window of 80x25; `first_text` is printed before the program starts; `env`
        adds to the environment the emulator starts in; `home_files` are (path, text)
        pairs written under the session's home first (an emulator's own settings)."""
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise Unavailable(f"the release program is missing ({PROGRAM or 'QVCONFIG_RELEASE unset'}); make build makes it")
        self.xvfb = self.emulator = self.view = None
        self.dir = tempfile.mkdtemp(prefix="qv-emu-")
        try:
            self._start(argv, first_text, env or {}, home_files)
        except BaseException:
            self.close()
            raise

    def _start(self, argv, first_text, env, home_files):
        shutil.copy(PROGRAM, os.path.join(self.dir, "qvconfig"))
        home = os.path.join(self.dir, "home")
        os.mkdir(home)
        for path, text in home_files:
            os.makedirs(os.path.dirname(os.path.join(home, path)), exist_ok=True)
            with open(os.path.join(home, path), "w") as f:
                f.write(text)
        self.display = self._start_xvfb()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display,
                    "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1", **env}
        self.x("xset", "s", "off")  # a blanked screen would read as a blank window
        script = SCRIPT.format(dir=self.dir, first=first_text)
        with open(os.path.join(self.dir, "emulator.log"), "wb") as log:
            self.emulator = subprocess.Popen(argv(script), env=self.env, cwd=self.dir, start_new_session=True,
                                             stdout=log, stderr=log)
        self.window = wait_until(self._find_window, "the emulator's window")
        ready = wait_until(lambda: self._read("ready"), "the shell in the window").split()
        self.term, self.size = ready[0], tuple(int(n) for n in ready[1:3])
        self.x("xdotool", "windowfocus", "--sync", self.window)
        wait_until(lambda: self.x("xdotool", "getwindowfocus").strip() == self.window, "the window to get focus")
        self.view = self._terminal_area()

    def _terminal_area(self):
        """Left, top, width and height of the terminal's own area in the window: where its
        background is (konsole keeps a tool bar above it). Every shot shows only that."""
        self.view = None
        shot = self.settled()
        left, top, right, bottom = shot.bounds_of(shot.pixel(shot.width - 1, shot.height - 1))
        return left, top, right - left + 1, bottom - top + 1

    def _start_xvfb(self):
        # Without -noreset the server starts afresh whenever its last client
        # leaves (xset), and an emulator connecting just then is refused.
        r, w = os.pipe()
        try:
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                                          "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(w)
            w = None
            said = b""
            while not said.endswith(b"\n"):
                if not select.select([r], [], [], TIMEOUT)[0]:
                    raise AssertionError("Xvfb named no display")
                chunk = os.read(r, 32)
                if not chunk:
                    raise AssertionError("Xvfb ended at start")
                said += chunk
            return ":" + said.decode().strip()
        finally:
            os.close(r)
            if w is not None:
                os.close(w)

    def _find_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.emulator.pid)],
                               env=self.env, capture_output=True, text=True).stdout.split()
        if self.emulator.poll() is not None:
            said = (self._read("emulator.log") or "").strip().splitlines()[-3:]
            raise AssertionError(f"the emulator ended at start with {self.emulator.returncode}: {said}")
        return found[-1] if found else None

    def _read(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def x(self, *argv):
        return subprocess.run(argv, env=self.env, check=True, capture_output=True, text=True).stdout

    def close(self):
        for proc in (self.emulator, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- the program ---------------------------------------------------------------------
    def go(self):
        open(os.path.join(self.dir, "go"), "w").close()

    def exit_code(self):
        return int(wait_until(lambda: self._read("rc"), "the program to end"))

    def file(self, name="QV.CFG"):
        path = os.path.join(self.dir, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    # --- keys and pixels ------------------------------------------------------------------
    def keys(self, *names):
        """X key events, each name a keysym with optional modifiers (shift+Right)."""
        self.x("xdotool", "key", "--delay", "20", *names)

    def shot(self):
        whole = Shot(subprocess.run([CONVERT, f"x:0x{int(self.window):x}", "-depth", "8", "ppm:-"],
                                    env=self.env, check=True, capture_output=True).stdout)
        return whole.crop(*self.view) if self.view else whole

    def settled(self):
        """A screenshot that the next one equals: the terminal has drawn what it got."""
        last = self.shot()

        def same_again():
            nonlocal last
            now, last = last, self.shot()
            return last if now == last else None
        return wait_until(same_again, "the screen to settle")

    def wait_shot(self, predicate, what, timeout=TIMEOUT):
        """The first screenshot for which `predicate` holds."""
        last = None

        def attempt():
            nonlocal last
            last = self.shot()
            return last if predicate(last) else None
        try:
            return wait_until(attempt, what, timeout)
        except AssertionError as e:
            raise AssertionError(f"{e}{self.keep(last)}") from None

    def keep(self, shot):
        """Saves a screenshot where QV_EMULATOR_SHOTS names a directory; words for a message."""
        where = os.environ.get("QV_EMULATOR_SHOTS")
        if not where or shot is None:
            return ""
        os.makedirs(where, exist_ok=True)
        path = os.path.join(where, f"qv-emu-{os.path.basename(self.dir)}-{time.monotonic_ns()}.png")
        shot.png(path)
        return f" (screenshot: {path})"

    def cursor_samples(self, count=25, seconds=2.0):
        """What differs from the blank screen in `count` screenshots over `seconds`:
        (bounds, pixel count) of the cursor, or None where it is not shown."""
        samples, start = [], time.monotonic()
        for i in range(count):
            shot = self.shot()
            samples.append(shot.difference_box(shot.pixel(shot.width - 1, shot.height - 1)))
            pause = start + (i + 1) * seconds / count - time.monotonic()
            if pause > 0:
                time.sleep(pause)
        return samples
