"""make bench: qvconfig against `dialog --menu` with 11 items, both in an
80x25 pseudo-terminal (TERM=xterm-256color, UTF-8). See PERFORMANCE.md."""
import argparse
import glob
import os
import re
import shutil
import signal
import statistics
import sys
import tempfile

import pty_run
import reference

MENU = ["Tagline Window Frame", "Selected Tagline", "Unselected Taglines", "Status Bar Text",
        "Status Bar Boxes", "Background Lines", "Color/B&W Defaults", "Tagline Style",
        "Startup Position Mode", "Edit QV Signature", "Quit"]
DIALOG = ["dialog", "--menu", "Choose the colour to change", "0", "0", "11"]
for n, text in enumerate(MENU, 1):
    DIALOG += [str(n), text]

SHIFT_RIGHT = b"\x1b[1;2C"
# A program that only prints one byte: its time to that byte is the floor a
# busy machine puts under every first frame.
ONE_BYTE = ["printf", "x"]

# Goals. Instructions are counted, so the goal is a count: within 2x of a
# bare escape writer (0.45 M). The bytes may not grow past what the program
# sent before its terminal layer drove the terminal through terminfo alone.
INSTRUCTIONS_GOAL = 900_000
MEMORY_GOAL, TIME_GOAL = 0.65, 0.60
BYTES_BEFORE = {"first frame": 4042, "Down": 238, "Shift+Right on item 2": 230, "Shift+Right on item 6": 709,
                "Enter on item 7 (question)": 112, "its answer c (repaint)": 784}
# Since then the hidden cursor rests on the highlighted item or after the
# question, for screen readers: one more cursor move per answer, at most a
# cup of 8 bytes (ESC [ 25 ; 30 H).
RESTING_CURSOR_MOVE = 8


def environment(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "DIALOG", "NCURSES", "ESCDELAY"))}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8", HOME=home, COLUMNS="80", LINES="25")
    env.pop("NO_COLOR", None)
    env.pop("TMUX", None)
    return env


# --- the key scripts -------------------------------------------------------
# Each step: (label to report or None, key bytes or a cursor-key letter).
OURS_KEYS = [("Down", "B"), ("Shift+Right on item 2", SHIFT_RIGHT)] + [(None, "B")] * 4 + [
    ("Shift+Right on item 6", SHIFT_RIGHT), (None, "B"),
    ("Enter on item 7 (question)", b"\r"), ("its answer c (repaint)", b"c")]
DIALOG_KEYS = [("Down", "B")]
# A longer mix for counting heap allocations: moves, colour edits, an action.
ALLOC_KEYS = ["B", SHIFT_RIGHT, b"\x1b[1;2B", "B", b"\x1b[1;2D", "A", "A", b"\x1b[F", b"\x1b[H"] + \
    ["B"] * 6 + [b"\r", b"c"]


def send(session, key):
    data = session.cursor_key(key) if isinstance(key, str) else key
    return session.key(repr(key), data)


def timed_run(argv, env, cwd, keys):
    s = pty_run.Session(argv, env, cwd)
    start = s.steps[0]
    result = {"first frame ms": start.done_after * 1000,
              "first frame bytes": start.bytes,
              "first frame reference": reference.reference_bytes(start.before, start.after)}
    for label, key in keys:
        step = send(s, key)
        if label:
            result[f"{label} bytes"] = step.bytes
            result[f"{label} reference"] = reference.reference_bytes(step.before, step.after)
            result[f"{label} ms"] = (step.done_after or 0) * 1000
    result["peak memory KB"] = s.peak_memory_kb()
    s.end()
    return result


def callgrind_run(argv, env, cwd, scratch):
    """Instructions from process start to the end of the last write before the
    program waits for its first key: callgrind dumps after every function whose
    name ends in `write`, and the run is killed while it waits, so the cost
    after that last write never reaches a file."""
    for old in glob.glob(os.path.join(scratch, "cg.out*")):
        os.remove(old)
    out = os.path.join(scratch, "cg.out")
    cmd = ["valgrind", "--tool=callgrind", "-q", f"--log-file={scratch}/cg.log",
           f"--callgrind-out-file={out}", "--dump-after=*write", "--dump-instr=no"] + argv
    s = pty_run.Session(cmd, env, cwd, idle=1.5, start_timeout=60)
    s.end(signal.SIGKILL)
    total = 0
    for name in glob.glob(out + "*"):
        with open(name) as f:
            for line in f:
                if line.startswith(("totals:", "summary:")):
                    total += int(line.split()[1])
                    break
    return total


ALLOCATION = re.compile(r"^--\d+-- (malloc|calloc|realloc|memalign|posix_memalign)\(", re.M)
FIRST_WRITE = re.compile(r"^SYSCALL\[\d+,\d+\]\(\d+\) sys_write", re.M)


def allocations_per_key(argv, env, cwd, scratch, keys):
    """Heap allocations per key: memcheck's trace of every allocation after
    the first write (the first frame), for a run with the keys typed twice
    minus one with them typed once, over their number. Both runs end the
    same way (SIGTERM after the last key), so only the keys differ; what the
    start-up allocates is left out, since it can differ between runs (ncurses
    renews its list of terminfo directories when the clock's second turns)."""
    def count(times):
        log = os.path.join(scratch, "mc.log")
        cmd = ["valgrind", "--tool=memcheck", "-q", "--leak-check=no", f"--log-file={log}",
               "--trace-malloc=yes", "--trace-syscalls=yes"] + argv
        s = pty_run.Session(cmd, env, cwd, idle=1.0, start_timeout=60)
        for key in keys * times:
            data = s.cursor_key(key) if isinstance(key, str) else key
            s.key("k", data, timeout=10)
        s.end(signal.SIGTERM, timeout=20)
        text = open(log).read()
        first = FIRST_WRITE.search(text)
        return len(ALLOCATION.findall(text, first.end())) if first else None
    once, twice = count(1), count(2)
    if once is None or twice is None:
        return None
    return (twice - once) / len(keys)


def one_byte_ms(env, cwd):
    s = pty_run.Session(ONE_BYTE, env, cwd)
    ms = s.steps[0].done_after * 1000
    s.end()
    return ms


# --- report --------------------------------------------------------------------
def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return None, "n/a"
    med = statistics.median(values)
    whole = all(float(v).is_integer() for v in values)
    fmt = (lambda v: f"{v:,.0f}") if whole else (lambda v: f"{v:.2f}")
    return med, f"{fmt(med)} [{fmt(min(values))}-{fmt(max(values))}]"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--quick", action="store_true", help="one pass, no judging")
    args = ap.parse_args()
    runs = 1 if args.quick else args.runs
    try:
        os.nice(-10)  # where allowed: fewer other processes between a program and its times
    except OSError:
        pass
    cg_runs = 1 if args.quick else min(runs, 3)

    scratch = tempfile.mkdtemp(prefix="qvbench-")
    try:
        program = os.path.join(scratch, "qvconfig")
        shutil.copy2(args.program, program)
        env = environment(scratch)
        ours, theirs, floor = [], [], []
        for i in range(runs):
            ours.append(timed_run([program], env, scratch, OURS_KEYS))
            theirs.append(timed_run(DIALOG, env, scratch, DIALOG_KEYS))
            floor.append(one_byte_ms(env, scratch))
            for f in glob.glob(os.path.join(scratch, "QV.CFG")):
                os.remove(f)
            print(f"  run {i + 1}/{runs}: first frame {ours[-1]['first frame ms']:.2f} ms, "
                  f"dialog {theirs[-1]['first frame ms']:.2f} ms, one byte {floor[-1]:.2f} ms", file=sys.stderr)
        our_instr = [callgrind_run([program], env, scratch, scratch) for _ in range(cg_runs)]
        their_instr = [callgrind_run(DIALOG, env, scratch, scratch) for _ in range(cg_runs)]
        allocs = allocations_per_key([program], env, scratch, scratch, ALLOC_KEYS)
        dialog_allocs = allocations_per_key(DIALOG, env, scratch, scratch, ["B"] * 8)
        report(ours, theirs, floor, our_instr, their_instr, allocs, dialog_allocs, judge=not args.quick)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def report(ours, theirs, floor, our_instr, their_instr, allocs, dialog_allocs, judge):
    goals = []
    rows = []

    def row(name, ours_values, theirs_values=None, limit=None, goal_text=None):
        om, ot = spread(ours_values)
        tm, tt = spread(theirs_values) if theirs_values else (None, "")
        ratio = om / tm if om is not None and tm else None
        rows.append((name, ot, tt, f"{ratio:.2f}x" if ratio is not None else ""))
        if limit is not None and ratio is not None:
            goals.append((goal_text, ratio, limit))
        return ratio

    row("time to first frame, ms", [r["first frame ms"] for r in ours], [r["first frame ms"] for r in theirs],
        TIME_GOAL, f"time to first frame <= {TIME_GOAL:.2f}x dialog (judge on the median of three make bench)")
    row("instructions to first frame", our_instr, their_instr)
    row("peak memory (VmHWM), KB", [r["peak memory KB"] for r in ours], [r["peak memory KB"] for r in theirs],
        MEMORY_GOAL, f"peak memory <= {MEMORY_GOAL:.2f}x dialog")
    print(f"{'figure':<44} {'qvconfig median [min-max]':<28} {'dialog median [min-max]':<26} ratio")
    for name, ot, tt, ratio in rows:
        print(f"{name:<44} {ot:<28} {tt:<26} {ratio}")
    print(f"{'one byte from printf (the floor), ms':<44} {spread(floor)[1]}")
    instructions = spread(our_instr)[0]
    if instructions is not None:
        goals.append((f"instructions to first frame <= {INSTRUCTIONS_GOAL:,}", instructions, INSTRUCTIONS_GOAL))
    print()
    print(f"{'bytes, ours vs reference':<44} {'bytes':>7} {'reference':>10} {'ratio':>7} {'before':>7}  "
          f"{'ms median [min-max]':<22} dialog")
    keys = ["first frame"] + [label for label, _ in OURS_KEYS if label]
    for label in keys:
        b = statistics.median(r[f"{label} bytes"] for r in ours)
        ref = statistics.median(r[f"{label} reference"] for r in ours)
        ms = spread([r[f"{label} ms"] for r in ours])[1]
        other = ""
        if f"{label} bytes" in theirs[0]:
            db = statistics.median(r[f"{label} bytes"] for r in theirs)
            dref = statistics.median(r[f"{label} reference"] for r in theirs)
            dms = spread([r[f"{label} ms"] for r in theirs])[1]
            other = f"{db:.0f} bytes vs {dref:.0f} ({db / dref:.2f}x), {dms} ms"
        ratio = b / ref if ref else float("inf")
        before = BYTES_BEFORE[label]
        print(f"{label:<44} {b:>7.0f} {ref:>10.0f} {ratio:>6.2f}x {before:>7}  {ms:<22} {other}")
        goals.append((f"{label}: bytes <= {before} (before) + {RESTING_CURSOR_MOVE} (the resting cursor's move)",
                      b, before + RESTING_CURSOR_MOVE))
    print()
    a = "n/a" if allocs is None else f"{allocs:.3f}"
    d = "n/a" if dialog_allocs is None else f"{dialog_allocs:.3f}"
    print(f"heap allocations per keystroke: qvconfig {a}, dialog {d}")
    goals.append(("zero heap allocations per keystroke", abs(allocs) if allocs is not None else float("inf"), 0.0))
    print()
    if not judge:
        print("quick run: goals not judged")
        return
    print("goals:")
    for text, value, limit in goals:
        ok = value <= limit
        shown = f"{value:,.0f}" if limit > 100 else f"{value:.2f}" + ("x" if limit else "")
        print(f"  [{'met' if ok else 'NOT MET'}] {text}: {shown}")


if __name__ == "__main__":
    main()
