"""Boots the distribution's kernel under QEMU with qvconfig on the Linux console.

The guest's /init (init.sh) answers a line protocol on its second serial
port; keys go in through the QEMU monitor as real scancodes, so the console's
keyboard driver keeps the true Shift state; the screen comes back as
/dev/vcsa1, character and attribute per cell.
"""
import base64
import gzip
import os
import shutil
import socket
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
BOOT_TIMEOUT = float(os.environ.get("QV_CONSOLE_BOOT_TIMEOUT", "60"))
ANSWER_TIMEOUT = 10.0

# The console font is code page 437; its positions 1-31 and 127 are glyphs.
LOW_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
CP437 = [" "] + list(LOW_GLYPHS) + [bytes([b]).decode("cp437") for b in range(32, 256)]
CP437[127] = "⌂"


class Unavailable(Exception):
    """The console cannot be set up on this machine; the message says why."""


class Screen:
    """One /dev/vcsa1 dump: 1-based columns and rows, like the program's own."""

    def __init__(self, raw):
        self.raw = raw
        self.rows, self.cols, x, y = raw[0], raw[1], raw[2], raw[3]
        self.cursor = (x + 1, y + 1)
        cells = raw[4:]
        self.text = ["".join(CP437[cells[2 * (r * self.cols + c)]] for c in range(self.cols))
                     for r in range(self.rows)]
        self.attrs = [[cells[2 * (r * self.cols + c) + 1] for c in range(self.cols)]
                      for r in range(self.rows)]

    def char(self, column, row):
        return self.text[row - 1][column - 1]

    def attr(self, column, row):
        return self.attrs[row - 1][column - 1]

    def __eq__(self, other):
        return isinstance(other, Screen) and self.raw == other.raw

    def __str__(self):
        return "\n".join(self.text) + f"\ncursor at column {self.cursor[0]}, row {self.cursor[1]}"


# --- the initramfs ---------------------------------------------------------------------

def _cpio_entry(name, mode, data=b"", rdev=(0, 0)):
    fields = [0, mode, 0, 0, 1, 0, len(data), 0, 0, rdev[0], rdev[1], len(name) + 1, 0]
    head = b"070701" + b"".join(b"%08X" % f for f in fields) + name.encode() + b"\0"
    head += b"\0" * (-len(head) % 4)
    return head + data + b"\0" * (-len(data) % 4)


def _is_static(path):
    out = subprocess.run(["ldd", path], capture_output=True, text=True)
    return out.returncode != 0 or "not a dynamic executable" in out.stdout + out.stderr


def _libraries(program):
    """Paths the dynamic loader needs for `program`; none for a static one."""
    if _is_static(program):
        return []
    out = subprocess.run(["ldd", program], capture_output=True, text=True)
    paths = []
    for line in out.stdout.splitlines():
        words = line.split()
        if "=>" in words and words[words.index("=>") + 1].startswith("/"):
            paths.append(words[words.index("=>") + 1])
        elif words and words[0].startswith("/"):
            paths.append(words[0])
    return paths


def _first_existing(paths, what):
    for path in paths:
        if os.path.exists(path):
            return path
    raise Unavailable(f"no {what} on this machine (looked at {', '.join(paths)})")


def build_initramfs(program, busybox, module, target):
    """A gzip'd newc cpio with busybox, the program and what it loads."""
    files = {
        "/init": os.path.join(HERE, "init.sh"),
        "/bin/busybox": busybox,
        "/pcspkr.ko": module,
        "/qv/qvconfig": program,
    }
    for lib in _libraries(program):
        files[lib] = lib
    terminfo = _first_existing(
        ["/etc/terminfo/l/linux", "/lib/terminfo/l/linux", "/usr/share/terminfo/l/linux"],
        "terminfo entry for TERM=linux")
    files[terminfo] = terminfo
    locale_dir = _first_existing(["/usr/lib/locale/C.utf8", "/usr/lib/locale/C.UTF-8"], "C.UTF-8 locale")
    for parent, _, names in os.walk(locale_dir):
        for name in names:
            path = os.path.join(parent, name)
            files[path] = path

    dirs = {"/dev", "/proc", "/sys", "/tmp"}
    for path in files:
        parent = os.path.dirname(path)
        while parent != "/":
            dirs.add(parent)
            parent = os.path.dirname(parent)
    archive = [_cpio_entry(d.lstrip("/"), 0o040755) for d in sorted(dirs)]
    archive.append(_cpio_entry("dev/console", 0o020600, rdev=(5, 1)))
    for path, source in sorted(files.items()):
        with open(source, "rb") as f:
            data = f.read()
        executable = path in ("/init", "/bin/busybox", "/qv/qvconfig") or ".so" in path
        archive.append(_cpio_entry(path.lstrip("/"), 0o100755 if executable else 0o100644, data))
    archive.append(_cpio_entry("TRAILER!!!", 0))
    with gzip.open(target, "wb", compresslevel=1) as f:
        f.write(b"".join(archive))


# --- the machine -----------------------------------------------------------------------

def _find_tools(program):
    if not program or not os.path.isfile(program):
        raise Unavailable(f"the release program is missing ({program or 'QVCONFIG_RELEASE unset'}); make build makes it")
    qemu = shutil.which("qemu-system-x86_64")
    if not qemu:
        raise Unavailable("qemu-system-x86_64 is not installed (package qemu-system-x86)")
    busybox = "/bin/busybox"
    if not os.path.exists(busybox) or not _is_static(busybox):
        raise Unavailable("a static busybox is not installed (package busybox-static)")
    fetch = subprocess.run(["bash", os.path.join(SOURCE_ROOT, "scripts", "console-kernel.sh")],
                           capture_output=True, text=True)
    if fetch.returncode != 0:
        raise Unavailable("the kernel could not be fetched: " + fetch.stderr.strip().replace("\n", "; "))
    kernel_dir = fetch.stdout.strip()
    return qemu, busybox, os.path.join(kernel_dir, "vmlinuz"), os.path.join(kernel_dir, "pcspkr.ko")


class Guest:
    def __init__(self, program):
        qemu, busybox, kernel, module = _find_tools(program)
        self.dir = tempfile.mkdtemp(prefix="qv-console-")
        self.qemu = self.host = self.monitor = self.errors = None
        self.line_buffer = b""
        try:
            initrd = os.path.join(self.dir, "initrd.gz")
            build_initramfs(program, busybox, module, initrd)
            self.speaker = os.path.join(self.dir, "speaker.wav")
            self._boot(qemu, kernel, initrd)
        except BaseException:
            self.close()
            raise

    def _boot(self, qemu, kernel, initrd):
        started = time.monotonic()
        self.errors = open(os.path.join(self.dir, "qemu.err"), "wb")
        host_sock = os.path.join(self.dir, "h.sock")
        monitor_sock = os.path.join(self.dir, "mon.sock")
        self.qemu = subprocess.Popen([
            qemu, "-accel", "tcg", "-m", "256", "-smp", "1", "-nic", "none", "-no-reboot",
            "-vga", "std", "-display", "none", "-kernel", kernel, "-initrd", initrd,
            "-append", "console=ttyS0 consoleblank=0 loglevel=1 panic=-1",
            "-monitor", f"unix:{monitor_sock},server=on,wait=off",
            "-serial", f"file:{os.path.join(self.dir, 'console.log')}",
            "-chardev", f"socket,id=h,path={host_sock},server=on,wait=on", "-serial", "chardev:h",
            "-audiodev", f"wav,id=snd0,path={self.speaker},timer-period=2000", "-machine", "pc,pcspk-audiodev=snd0",
        ], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.errors)
        # QEMU waits for us on the harness socket before it starts the machine.
        self.host = self._connect(host_sock)
        self.monitor = self._connect(monitor_sock)
        self._monitor_answer()
        answer = self._read_line(BOOT_TIMEOUT)
        if answer != "ready":
            raise Unavailable(f"the guest did not come up (said {answer!r}); kernel log:\n{self.kernel_log()}")
        self.boot_seconds = time.monotonic() - started

    def _connect(self, path):
        deadline = time.monotonic() + 10
        while True:
            if self.qemu.poll() is not None:
                raise Unavailable("QEMU ended at start: " + self.qemu_errors())
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(path)
                return s
            except OSError:
                s.close()
                if time.monotonic() > deadline:
                    raise Unavailable("QEMU opened no socket at " + path)
                time.sleep(0.05)

    def qemu_errors(self):
        try:
            with open(os.path.join(self.dir, "qemu.err"), errors="replace") as f:
                return f.read().strip()
        except OSError:
            return ""

    def kernel_log(self):
        try:
            with open(os.path.join(self.dir, "console.log"), errors="replace") as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    def close(self):
        if self.qemu and self.qemu.poll() is None:
            try:
                self.monitor.sendall(b"quit\n")
                self.qemu.wait(timeout=5)
            except Exception:
                self.qemu.kill()
                self.qemu.wait()
        for handle in (self.host, self.monitor, self.errors):
            if handle:
                handle.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    # --- the line protocol ------------------------------------------------------------
    def _read_line(self, timeout=ANSWER_TIMEOUT):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.line_buffer:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("the guest did not answer")
            self.host.settimeout(remaining)
            try:
                chunk = self.host.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                raise ConnectionError("the guest closed its serial port")
            self.line_buffer += chunk
        line, _, self.line_buffer = self.line_buffer.partition(b"\n")
        return line.decode("ascii", "replace").strip("\r")

    def ask(self, command):
        self.host.sendall(command.encode() + b"\n")
        return self._read_line()

    def _data(self, command):
        answer = self.ask(command)
        return None if answer == "none" else base64.b64decode(answer[len("data:"):])

    # --- the monitor ------------------------------------------------------------------
    def _monitor_answer(self):
        got = b""
        self.monitor.settimeout(ANSWER_TIMEOUT)
        while not got.endswith(b"(qemu) "):
            chunk = self.monitor.recv(4096)
            if not chunk:
                raise ConnectionError("the QEMU monitor closed")
            got += chunk
        return got

    def monitor_command(self, command):
        self.monitor.sendall(command.encode() + b"\n")
        return self._monitor_answer()

    def key(self, name, hold_ms=None):
        """Presses a key (QEMU's names: "right", "shift-right", "ctrl-c") and lets go after hold_ms."""
        self.monitor_command(f"sendkey {name}" + (f" {hold_ms}" if hold_ms else ""))

    # --- the program ------------------------------------------------------------------
    def start(self, env=""):
        assert self.ask("reset") == "ok"
        assert self.ask("start " + env) == "ok"

    def screen(self):
        return Screen(self._data("dump"))

    def wait_screen(self, predicate, what, timeout=ANSWER_TIMEOUT):
        """The first screen for which predicate holds and that a second dump confirms."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            now = self.screen()
            if now == last and predicate(now):
                return now
            last = now
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {what}; screen:\n{last}")

    def settled(self, quiet_ms=400):
        """The screen once nothing has changed for quiet_ms."""
        last, since = self.screen(), time.monotonic()
        while time.monotonic() - since < quiet_ms / 1000:
            time.sleep(0.05)
            now = self.screen()
            if now != last:
                last, since = now, time.monotonic()
        return last

    def exit_code(self, timeout=ANSWER_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            answer = self.ask("rc")
            if answer != "running":
                return int(answer)
            time.sleep(0.05)
        raise AssertionError("the program did not end; screen:\n" + str(self.screen()))

    def running(self):
        return self.ask("rc") == "running"

    def terminal_settings(self):
        """`stty -g` on tty1 before the program started and now."""
        before, after = self.ask("stty").split(" ")
        return before, after

    def config_file(self):
        return self._data("cfg")

    def start_recording(self):
        """Starts recording the PC speaker; the file is complete after stop_recording."""
        self.recording = os.path.join(self.dir, f"tone-{time.monotonic_ns()}.wav")
        self.monitor_command(f"wavcapture {self.recording} snd0")
        return self.recording

    def stop_recording(self):
        self.monitor_command("stopcapture 0")
