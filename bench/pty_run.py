"""Runs a program in an 80x25 pseudo-terminal and records what it writes,
with the time each read returned, step by step (start, then one key each)."""
import copy
import fcntl
import os
import select
import signal
import struct
import subprocess
import termios
import time

import vt

ROWS, COLS = 25, 80


class Step:
    """What one step (the start, or one key) sent to the terminal."""

    def __init__(self, name, sent_at):
        self.name = name
        self.sent_at = sent_at
        self.chunks = []  # (time read, bytes)
        self.before = None  # screen (appearances) before the step
        self.after = None
        self.done_after = None  # seconds from sent_at to the read that completed the screen

    @property
    def bytes(self):
        return sum(len(c) for _, c in self.chunks)


class Session:
    def __init__(self, argv, env, cwd, idle=0.25, start_timeout=20.0):
        self.idle = idle
        self.term = vt.Terminal(ROWS, COLS)
        self.steps = []
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        step = Step("start", 0.0)
        # vfork and exec: no Python runs in the child, so starting costs both
        # programs little. The pseudo-terminal does not become the controlling
        # terminal (that needs code in the child); neither program needs one here.
        t0 = time.perf_counter()
        proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env,
                                start_new_session=True, close_fds=True)
        step.sent_at = t0
        os.close(slave)
        self.proc, self.pid, self.master = proc, proc.pid, master
        self._collect(step, start_timeout)

    def _collect(self, step, first_timeout):
        """Reads until the program has been quiet for `idle` seconds."""
        step.before = self.term.screen()
        deadline = time.perf_counter() + first_timeout
        while True:
            wait = self.idle if step.chunks else max(0.0, deadline - time.perf_counter())
            ready, _, _ = select.select([self.master], [], [], wait)
            if not ready:
                break
            try:
                data = os.read(self.master, 65536)
            except OSError:
                break
            if not data:
                break
            step.chunks.append((time.perf_counter(), data))
        self._settle(step)
        self.steps.append(step)

    def _settle(self, step):
        """Finds the read after which the screen equalled its final state."""
        probe = copy.deepcopy(self.term)
        for _, data in step.chunks:
            probe.feed(data)
        final = probe.screen()
        step.after = final
        if not step.chunks:
            step.done_after = None
            return
        complete = False
        for when, data in step.chunks:
            self.term.feed(data)  # all of it, so modes (cursor keys, charsets) stay right
            if not complete and self.term.screen() == final:
                step.done_after = when - step.sent_at
                complete = True

    def key(self, name, data, timeout=5.0):
        step = Step(name, 0.0)
        step.sent_at = time.perf_counter()
        os.write(self.master, data)
        self._collect(step, timeout)
        return step

    def cursor_key(self, letter):
        return (b"\x1bO" if self.term.app_cursor else b"\x1b[") + letter.encode()

    def peak_memory_kb(self):
        try:
            with open(f"/proc/{self.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def end(self, sig=signal.SIGTERM, timeout=5.0):
        try:
            os.kill(self.pid, sig)
        except ProcessLookupError:
            pass
        deadline = time.perf_counter() + timeout
        status = None
        while time.perf_counter() < deadline:
            # Drain so the program never blocks on a full terminal.
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    os.read(self.master, 65536)
                except OSError:
                    pass
            status = self.proc.poll()
            if status is not None:
                break
        else:
            self.proc.kill()
            status = self.proc.wait()
        os.close(self.master)
        return status
