"""The fault table: every way a read or a save of QV.CFG can fail, made for
real where this machine allows (tmpfs, bind mounts, another user, FIFOs,
symlinks) and injected with strace otherwise.

Each row checks the exit code, the exact error line on the terminal, the
reason on standard error, the old file byte for byte and every name left in
the directory.
"""
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

from qvpty import PROGRAM, Attached, PtyRun, cannot_run, program_copy, wait_until
from qvterm import default_image

NOBODY = 65534

# The file every row starts from; a save changes its header (bytes 0-40).
OLD = bytearray(default_image(o129=0x4F))
OLD[1:40] = b"O" * 39
OLD = bytes(OLD)
NEW = default_image(o129=0x4F)
DEFAULTS = default_image()

LEFTOVER = re.compile(r"^(.+)\.(\d+)\.tmp$")


def line(number, location):
    return f"Runtime error {number:03d} at 1A2F:{location:04X}."


class Scene:
    """A scratch directory holding a copy of the program and the row's files."""

    def __init__(self, files):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="qv-fault-"))
        os.chmod(self.dir, 0o755)
        self.mounts = []
        self.fd = None
        self.files = files

    def fill(self):
        program_copy(self.open_fd())
        for name, content in self.files.items():
            path = os.path.join(self.dir, name)
            if content == "dir":
                os.mkdir(path)
            elif content == "fifo":
                os.mkfifo(path)
            elif isinstance(content, tuple):
                os.symlink(content[1], path)
            else:
                with open(path, "wb") as f:
                    f.write(content)

    def open_fd(self):
        if self.fd is None:
            self.fd = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
        return self.fd

    def reopen(self):
        """After a mount on the directory, the descriptor must see the mount."""
        if self.fd is not None:
            os.close(self.fd)
        self.fd = None
        return self.open_fd()

    def mount(self, test, *args):
        r = subprocess.run(["mount", *args, self.dir], capture_output=True, text=True)
        if r.returncode != 0:
            cannot_run(test, f"mount {' '.join(args)} refused: {r.stderr.strip()}")
        self.mounts.append(self.dir)

    def path(self, name="QV.CFG"):
        return os.path.join(self.dir, name)

    def state(self):
        """Each name in the directory with what it is: bytes, 'dir', 'fifo' or ('link', target)."""
        found = {}
        for name in os.listdir(self.dir):
            path = self.path(name)
            st = os.lstat(path)
            if name == "qvconfig":
                continue
            if stat.S_ISLNK(st.st_mode):
                found[name] = ("link", os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                found[name] = "dir"
            elif stat.S_ISFIFO(st.st_mode):
                found[name] = "fifo"
            else:
                with open(path, "rb") as f:
                    found[name] = f.read()
        return found

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
        for m in reversed(self.mounts):
            subprocess.run(["umount", "-l", m], capture_output=True)
        if os.path.isdir(self.dir):
            os.chmod(self.dir, 0o755)
            shutil.rmtree(self.dir, ignore_errors=True)


# --- arrangements that need more than files -------------------------------------

def full_tmpfs(scene, test):
    size = os.path.getsize(PROGRAM) + 256 * 1024
    scene.mount(test, "-t", "tmpfs", "-o", f"size={size}", "tmpfs")
    scene.reopen()
    scene.fill()
    with open(scene.path("fill"), "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"x" * 4096)
        except OSError:
            pass


def read_only_bind(scene, test):
    scene.fill()
    scene.mount(test, "--bind", scene.dir)
    scene.mount(test, "-o", "remount,bind,ro")
    scene.reopen()


def unwritable_directory(scene, test):
    scene.fill()
    os.chown(scene.path(), NOBODY, NOBODY)
    os.chmod(scene.path(), 0o644)
    os.chmod(scene.dir, 0o555)


def owned_by_nobody(scene, test):
    scene.fill()
    os.chown(scene.path(), NOBODY, NOBODY)


def stale_leftovers(scene, test):
    scene.fill()
    with open("/proc/sys/kernel/pid_max") as f:
        dead = int(f.read()) + 1  # no process can have this id
    for pid in (dead, 1):
        with open(scene.path(f"QV.CFG.{pid}.tmp"), "wb") as f:
            f.write(b"half")


def remove_directory(scene):
    shutil.rmtree(scene.dir)


def as_nobody():
    if not shutil.which("setpriv"):
        return None
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]


class Row:
    def __init__(self, name, code, error=None, reason=None, files=None, after=None, arrange=None,
                 start=None, attach=None, before_save=None, save=True, user=None, owner=None):
        self.name, self.code, self.error, self.reason = name, code, error, reason
        self.files = {"QV.CFG": OLD} if files is None else files
        self.after = self.files if after is None else after
        self.arrange, self.start, self.attach = arrange, start, attach
        self.before_save, self.save, self.user, self.owner = before_save, save, user, owner


def inject(calls, result):
    return ["-e", f"trace={calls}", "-e", f"inject={calls}:{result}:when=1"]


RENAMES = "rename,renameat,renameat2"

ROWS = [
    Row("eio_on_read", 161, line(161, 0x01E2), "input/output error", save=False,
        start=lambda s: ["-P", s.path(), *inject("read", "error=EIO")]),
    Row("short_file", 100, line(100, 0x0209), "too short to be a configuration file (50 bytes)",
        files={"QV.CFG": bytes(50)}, save=False),
    Row("eio_on_write", 160, line(160, 0x03A1), "input/output error", attach=inject("write", "error=EIO")),
    Row("enospc_on_write", 101, line(101, 0x03A1), "the disk is full", attach=inject("write", "error=ENOSPC")),
    Row("fsync_failing", 101, line(101, 0x03C8), "the data could not be flushed to the disk (input/output error)",
        attach=inject("fsync", "error=EIO")),
    Row("rename_exdev", 101, line(101, 0x040B), "the temporary file is on another file system",
        attach=inject(RENAMES, "error=EXDEV")),
    Row("rename_eacces", 5, line(5, 0x040B), "permission denied", attach=inject(RENAMES, "error=EACCES")),
    Row("full_small_tmpfs", 101, line(101, 0x03A1), "the disk is full", arrange=full_tmpfs,
        after={"QV.CFG": OLD, "fill": None}),
    Row("read_only_bind_mount", 5, line(5, 0x00C4), "the file system is read-only", arrange=read_only_bind,
        save=False),
    Row("unwritable_directory_writable_file", 0, arrange=unwritable_directory, user=as_nobody,
        after={"QV.CFG": NEW}, owner=(NOBODY, NOBODY)),
    Row("root_keeps_the_owner", 0, arrange=owned_by_nobody, after={"QV.CFG": NEW}, owner=(NOBODY, NOBODY)),
    Row("qv_cfg_is_a_directory", 5, line(5, 0x0352), "is a directory", files={"QV.CFG": "dir"}),
    Row("qv_cfg_is_a_fifo", 5, line(5, 0x0352), "is not a regular file", files={"QV.CFG": "fifo"}),
    Row("symlink_to_a_file", 0, files={"QV.CFG": ("link", "real.cfg"), "real.cfg": OLD},
        after={"QV.CFG": ("link", "real.cfg"), "real.cfg": NEW}),
    Row("dangling_symlink", 0, files={"QV.CFG": ("link", "real.cfg")},
        after={"QV.CFG": ("link", "real.cfg"), "real.cfg": DEFAULTS}),
    Row("symlink_loop", 3, line(3, 0x0352), "too many levels of symbolic links",
        files={"QV.CFG": ("link", "QV.CFG")}),
    Row("directory_removed", 2, line(2, 0x0352), "no such file or directory", before_save=remove_directory,
        after={}),
    Row("stale_leftovers_removed", 0, arrange=stale_leftovers,
        after={"QV.CFG": NEW, "QV.CFG.1.tmp": b"half"}),
]


class FaultTable(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            cannot_run(self, "QVCONFIG does not name the built program")

    def run_row(self, row):
        needs_strace = row.start or row.attach
        if needs_strace and not shutil.which("strace"):
            cannot_run(self, "strace is not installed")
        scene = Scene(row.files)
        try:
            if row.arrange:
                row.arrange(scene, self)
            else:
                scene.fill()
            self.check(row, scene, *self.drive(row, scene))
        finally:
            scene.close()

    def drive(self, row, scene):
        prefix = []
        if row.user:
            prefix = row.user()
            if prefix is None:
                cannot_run(self, "setpriv is not installed")
        if row.start:
            prefix = ["strace", "-f", "-qq", "-o", os.devnull, *row.start(scene), *prefix]
        run = PtyRun(scene.open_fd(), prefix)
        tracer = None
        try:
            if row.save:
                run.to_save_question()
                if row.before_save:
                    row.before_save(scene)
                if row.attach:
                    tracer = Attached(run.proc.pid, row.attach)
                run.send(b"y")
        finally:
            result = run.finish()
            if tracer:
                tracer.finish()
        return result

    def check(self, row, scene, code, screen, errors):
        self.assertEqual(code, row.code, f"stderr: {errors!r}")
        if row.error is None:
            self.assertNotIn("Runtime error", screen)
            self.assertEqual(errors, "")
        else:
            self.assertIn(row.error + "\r\n", screen)
            self.assertEqual(len(re.findall("Runtime error", screen)), 1)
            self.assertEqual(errors, f"qvconfig: {scene.path()}: {row.reason}\n")
            self.assertNotIn("qvconfig:", screen)  # standard output stays as it was
        if not os.path.isdir(scene.dir):
            self.assertEqual(row.after, {})
            return
        found = scene.state()
        expected = dict(row.after)
        for name, content in row.after.items():
            if content is None:  # present, content not judged
                expected[name] = found.get(name)
        self.assertEqual(sorted(found), sorted(expected))
        for name in expected:
            self.assertEqual(found[name], expected[name], f"{name} differs")
        if row.owner:
            st = os.stat(scene.path())
            self.assertEqual((st.st_uid, st.st_gid), row.owner)


def make_test(row):
    def test(self):
        self.run_row(row)
    test.__name__ = f"test_{row.name}"
    return test


for _row in ROWS:
    setattr(FaultTable, f"test_{_row.name}", make_test(_row))


class KilledDuringTheSave(unittest.TestCase):
    """SIGKILL at each system call of the save in turn: QV.CFG is the old file
    or the new one, whole; a temporary name can be left only between the link
    and the rename, and the next save removes it."""

    CALL = re.compile(r"^\d+\s+(\w+)\((.*)$")

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            cannot_run(self, "QVCONFIG does not name the built program")
        if not shutil.which("strace"):
            cannot_run(self, "strace is not installed")

    def save(self, scene, options=None, log=os.devnull):
        run = PtyRun(scene.open_fd())
        tracer = None
        try:
            run.to_save_question()
            if options is not None:
                tracer = Attached(run.proc.pid, options, log)
            run.send(b"y")
        finally:
            code = run.finish()[0]
            if tracer:
                tracer.finish()
        return code, run.proc.pid

    def save_calls(self):
        """(name, n-th call of that name since the attach) for each call of the save."""
        scene = Scene({"QV.CFG": OLD})
        log = os.path.join(tempfile.mkdtemp(prefix="qv-trace-"), "log")
        try:
            scene.fill()
            code, _ = self.save(scene, [], log)
            self.assertEqual(code, 0)
            with open(log) as f:
                lines = f.read().splitlines()
        finally:
            scene.close()
            shutil.rmtree(os.path.dirname(log), ignore_errors=True)
        counts, calls, in_save = {}, [], False
        for text in lines:
            m = self.CALL.match(text)
            if not m:
                continue
            name, args = m.groups()
            counts[name] = counts.get(name, 0) + 1
            if not in_save:
                in_save = name == "read" and args.startswith('0, "y"')
                continue
            if re.match(r"[012],", args) and name in ("write", "ioctl", "writev"):
                break  # the screen again: the save is over
            calls.append((name, counts[name]))
        return calls

    def test_kill_at_each_call_of_the_save(self):
        calls = self.save_calls()
        names = [name for name, _ in calls]
        self.assertTrue(any(n.startswith("rename") for n in names), names)
        renamed_at = next(i for i, n in enumerate(names) if n.startswith("rename"))
        linked_at = next((i for i, n in enumerate(names) if n == "linkat"), renamed_at)
        for index, (name, nth) in enumerate(calls):
            with self.subTest(call=f"{name} #{nth}"):
                scene = Scene({"QV.CFG": OLD})
                try:
                    scene.fill()
                    code, pid = self.save(scene, ["-e", f"trace={name}", "-e",
                                                  f"inject={name}:signal=KILL:when={nth}"])
                    self.assertEqual(code, -9)
                    found = scene.state()
                    self.assertEqual(found.pop("QV.CFG"), NEW if index > renamed_at else OLD)
                    allowed = {f"QV.CFG.{pid}.tmp"} if linked_at < index <= renamed_at else set()
                    self.assertLessEqual(set(found), allowed)
                    if found:  # the next save clears what the killed one left
                        self.assertEqual(self.save(scene)[0], 0)
                        self.assertEqual(scene.state(), {"QV.CFG": NEW})
                finally:
                    scene.close()


class LongPaths(unittest.TestCase):
    """Any path that can be read can be saved; a program that cannot learn its
    own path ends with error 3 rather than guess."""

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            cannot_run(self, "QVCONFIG does not name the built program")

    def deep(self, root, length):
        """A directory under `root` whose QV.CFG path is `length` characters."""
        fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
        path = root
        remaining = length - len(root) - len("/QV.CFG")
        while remaining > 0:
            part = remaining - 1 if remaining <= 201 else 200
            if remaining - part - 1 == 1:
                part -= 1  # "/" alone cannot be the last part
            name = "d" * part
            os.mkdir(name, dir_fd=fd)
            nfd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd, path, remaining = nfd, path + "/" + name, remaining - part - 1
        self.assertEqual(len(path + "/QV.CFG"), length)
        return fd, path + "/QV.CFG"

    def test_long_paths(self):
        for length, code in ((4089, 0), (4093, 0), (4095, 3)):
            with self.subTest(length=length):
                root = os.path.realpath(tempfile.mkdtemp(prefix="qv-long-"))
                fd = None
                try:
                    fd, cfg = self.deep(root, length)
                    program_copy(fd)
                    run = PtyRun(fd)
                    if code == 0:
                        run.to_save_question()
                        run.send(b"y")
                    got, screen, errors = run.finish()
                    self.assertEqual(got, code, errors)
                    if code == 0:
                        with open(os.open("QV.CFG", os.O_RDONLY, dir_fd=fd), "rb") as f:
                            self.assertEqual(f.read(), DEFAULTS)
                        self.assertEqual(sorted(os.listdir(fd)), ["QV.CFG", "qvconfig"])
                    else:
                        self.assertIn(line(3, 0x0042) + "\r\n", screen)
                        self.assertEqual(errors, "qvconfig: cannot learn where the program itself is "
                                                 "(the path is too long)\n")
                        self.assertEqual(sorted(os.listdir(fd)), ["qvconfig"])
                finally:
                    if fd is not None:
                        os.close(fd)
                    shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
