#!/usr/bin/env python3
"""Kills saves at random moments and checks what each leaves behind.

Each run starts the program on a pseudo-terminal beside an old QV.CFG,
answers Y to the save question and sends SIGKILL after a random delay, drawn
between 0 and the time from the answer to the end of a whole run (the
shortest of five measured first). After
each kill, QV.CFG must be the old file or the new one, byte for byte, and the
only other name allowed is the killed save's temporary, holding the whole new
file.

    python3 scripts/save-kill-loop.py [PROGRAM] [--runs N] [--seed S]

PROGRAM defaults to build/qvconfig (`make build`). Prints the figures that
RELIABILITY.md quotes; exits 1 on the first corrupt or unexpected file.
"""
import argparse
import os
import random
import shutil
import signal
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from qvpty import PtyRun, program_copy  # noqa: E402
import qvpty  # noqa: E402
from qvterm import default_image  # noqa: E402

OLD = bytearray(default_image(o129=0x4F))
OLD[1:40] = b"O" * 39
OLD = bytes(OLD)
NEW = default_image(o129=0x4F)


def one_save(delay):
    """One save killed after `delay` seconds (None: not killed). Returns
    (seconds from the answer to the end, what the directory holds, pid)."""
    directory = tempfile.mkdtemp(prefix="qv-kill-")
    fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    try:
        program_copy(fd)
        with open(os.path.join(directory, "QV.CFG"), "wb") as f:
            f.write(OLD)
        run = PtyRun(fd)
        try:
            run.to_save_question()
            started = time.monotonic()
            run.send(b"y")
            if delay is not None:
                time.sleep(delay)
                try:
                    os.kill(run.proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            run.proc.wait()
            took = time.monotonic() - started
        finally:
            code = run.finish()[0]
        found = {}
        for name in os.listdir(directory):
            if name != "qvconfig":
                with open(os.path.join(directory, name), "rb") as f:
                    found[name] = f.read()
        return took, code, found, run.proc.pid
    finally:
        os.close(fd)
        shutil.rmtree(directory, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", nargs="?", default="build/qvconfig")
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    qvpty.PROGRAM = os.path.abspath(args.program)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)

    whole = []
    for _ in range(5):
        took, code, found, _ = one_save(None)
        if code != 0 or found != {"QV.CFG": NEW}:
            print(f"a save without a kill failed: exit {code}, {sorted(found)}")
            return 1
        whole.append(took)
    span = min(whole)
    print(f"seed {seed}; from the answer to the end takes {span * 1000:.2f} ms at least "
          f"({statistics.median(whole) * 1000:.2f} ms median of 5); kills fall between 0 and the former")

    tally = {"old file": 0, "new file": 0, "new file and a leftover": 0, "finished first": 0}
    for n in range(args.runs):
        delay = rng.uniform(0, span)
        _, code, found, pid = one_save(delay)
        cfg = found.pop("QV.CFG", None)
        leftover = found.pop(f"QV.CFG.{pid}.tmp", None)
        if cfg not in (OLD, NEW) or found or leftover not in (None, NEW):
            print(f"run {n + 1}: killed after {delay * 1000:.2f} ms: QV.CFG {cfg!r}, leftover {leftover!r}, "
                  f"other names {sorted(found)}")
            return 1
        if code == 0:
            tally["finished first"] += 1
        elif leftover is not None:
            tally["new file and a leftover" if cfg == NEW else "old file"] += 1
        else:
            tally["new file" if cfg == NEW else "old file"] += 1
    print(f"{args.runs} runs, no corrupt or empty file: " + ", ".join(f"{k} {v}" for k, v in tally.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
