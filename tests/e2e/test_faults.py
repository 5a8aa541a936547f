"""The fault table: every way a read or a save of QV.CFG can fail, made for
real where this machine allows (tmpfs, bind mounts, another user, FIFOs,
symlinks) and injected with strace otherwise.

Each row checks the exit code, the exact error line on the terminal, the
reason on standard error, the old file byte for byte and every name left in
the directory.
"""
import fcntl
import os
import re
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from qvpty import PROGRAM, Attached, PtyRun, cannot_run, needs_attach, needs_root, program_copy, root_only, wait_until
from qvterm import default_image

NOBODY = 65534

# The file every row starts from; a save changes its header (bytes 0-40).
OLD = bytearray(default_image(o129=0x4F))
OLD[1:40] = b"O" * 39
OLD = bytes(OLD)
NEW = default_image(o129=0x4F)
DEFAULTS = default_image()

LEFTOVER = re.compile(r"^(.+)\.(\d+)\.tmp$")

with open("/proc/sys/kernel/pid_max") as _f:
    DEAD = int(_f.read()) + 1  # no process can have this id

# What a save says of a link it will not follow.
FOREIGN_LINK = "a symbolic link of another user in a shared directory, not followed"
# ... and of a file with other links there that it cannot replace.
LINKED_IN_A_SHARED_DIRECTORY = ("a file with other links in a shared directory, which cannot be replaced "
                                "and is not written in place")


def line(number, location):
    return f"Runtime error {number:03d} at 1A2F:{location:04X}."


class Scene:
    """A scratch directory holding a copy of the program and the row's files."""

    def __init__(self, files, program="qvconfig"):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="qv-fault-"))
        os.chmod(self.dir, 0o755)
        self.mounts = []
        self.held = []  # descriptors the row keeps open (and locked) while the program runs
        self.undo = []  # commands that give the directory back before it is removed (chattr -a)
        self.fd = None
        self.files = files
        self.program = program

    def fill(self):
        program_copy(self.open_fd(), self.program)
        for name, content in self.files.items():
            path = os.path.join(self.dir, name)
            if content == "dir":
                os.mkdir(path)
            elif content == "fifo":
                os.mkfifo(path)
            elif content == "socket":
                with socket.socket(socket.AF_UNIX) as listener:
                    listener.bind(path)  # the name stays after the socket is closed
            elif isinstance(content, tuple) and content[0] == "hardlink":
                os.link(os.path.join(self.dir, content[1]), path)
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
        """Each name in the directory with what it is: bytes, 'dir', 'fifo', 'socket' or ('link', target)."""
        found = {}
        for name in os.listdir(self.dir):
            path = self.path(name)
            st = os.lstat(path)
            if name == self.program:
                continue
            if stat.S_ISLNK(st.st_mode):
                found[name] = ("link", os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                found[name] = "dir"
            elif stat.S_ISFIFO(st.st_mode):
                found[name] = "fifo"
            elif stat.S_ISSOCK(st.st_mode):
                found[name] = "socket"
            else:
                with open(path, "rb") as f:
                    found[name] = f.read()
        return found

    def close(self):
        for fd in self.held:
            os.close(fd)
        for command in self.undo:
            subprocess.run(command, capture_output=True)
        if self.fd is not None:
            os.close(self.fd)
        for m in reversed(self.mounts):
            subprocess.run(["umount", "-l", m], capture_output=True)
        if os.path.isdir(self.dir):
            os.chmod(self.dir, 0o755)
            shutil.rmtree(self.dir, ignore_errors=True)


# --- arrangements that need more than files -------------------------------------

@root_only("mounts a file system")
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


@root_only("mounts a file system")
def read_only_bind(scene, test):
    scene.fill()
    scene.mount(test, "--bind", scene.dir)
    scene.mount(test, "-o", "remount,bind,ro")
    scene.reopen()


@root_only("gives a file to another user (chown)")
def unwritable_directory(scene, test):
    scene.fill()
    os.chown(scene.path(), NOBODY, NOBODY)
    os.chmod(scene.path(), 0o644)
    os.chmod(scene.dir, 0o555)


@root_only("gives a file to another user (chown)")
def owned_by_nobody(scene, test):
    scene.fill()
    os.chown(scene.path(), NOBODY, NOBODY)


def aged(path, hours):
    then = time.time() - hours * 3600
    os.utime(path, (then, then), follow_symlinks=False)


def leftovers(*specs):
    """Files named like a save's temporary: (name, content, age in hours, locked by someone)."""
    def arrange(scene, test):
        scene.fill()
        for name, content, hours, locked in specs:
            with open(scene.path(name), "wb") as f:
                f.write(content)
            aged(scene.path(name), hours)
            if locked:  # as a save in another PID namespace holds its temporary
                fd = os.open(scene.path(name), os.O_RDONLY)
                fcntl.flock(fd, fcntl.LOCK_EX)
                scene.held.append(fd)
    return arrange


def sticky(scene, test):
    """A directory everyone may write in, such as /tmp."""
    scene.fill()
    os.chmod(scene.dir, 0o1777)


def sticky_with_a_secret(scene, test):
    sticky(scene, test)
    os.chmod(scene.path("secret"), 0o600)


def sticky_with_a_writable_file_of_root(scene, test):
    sticky(scene, test)
    os.chmod(scene.path(), 0o666)


@root_only("gives a file to another user (chown)")
def sticky_with_a_file_of_nobody(scene, test):
    sticky(scene, test)
    os.chown(scene.path("real.cfg"), NOBODY, NOBODY)


@root_only("plants a link owned by another user (lchown)")
def plant_a_link_of_nobody(scene, run):
    os.symlink("secret", scene.path())
    os.lchown(scene.path(), NOBODY, NOBODY)


def remove_directory(scene, run):
    shutil.rmtree(scene.dir)


@root_only("runs the program as another user (setpriv)")
def as_nobody_writing_100_bytes_at_most():
    """A real short write: the program may not grow a file past 100 bytes."""
    user = as_nobody()
    return None if user is None else ["prlimit", "--fsize=100:100", *user]


# Extended attributes: the user's own and an access ACL are kept; a capability
# and an IMA hash never travel to a new file.
ACL = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, perm, uid) for tag, perm, uid in (
    (0x01, 6, 0xFFFFFFFF), (0x02, 6, NOBODY), (0x04, 4, 0xFFFFFFFF), (0x10, 6, 0xFFFFFFFF), (0x20, 4, 0xFFFFFFFF)))
ATTRIBUTES = {"user.qv": b"kept", "system.posix_acl_access": ACL,
              "security.capability": struct.pack("<5I", 0x02000001, 1 << 10, 0, 0, 0),
              "security.ima": bytes([4, 4]) + bytes(32)}
KEPT_ATTRIBUTES = {"user.qv": b"kept", "system.posix_acl_access": ACL}


@root_only("sets security.* attributes (setxattr)")
def with_attributes(scene, test):
    scene.fill()
    for name, value in ATTRIBUTES.items():
        os.setxattr(scene.path(), name, value)


def attributes_kept(test, scene, before):
    found = {name: os.getxattr(scene.path(), name) for name in os.listxattr(scene.path())}
    test.assertEqual(found, KEPT_ATTRIBUTES)
    test.assertNotEqual(os.stat(scene.path()).st_ino, before[scene.path()], "replaced, not rewritten")


def one_file_under_two_names(test, scene, before):
    test.assertEqual(os.stat(scene.path()).st_ino, before[scene.path()])
    test.assertTrue(os.path.samefile(scene.path(), scene.path("other.cfg")))


@root_only("runs the program as another user (setpriv)")
def as_nobody():
    if not shutil.which("setpriv"):
        return None
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]


# Users and a group that exist only as numbers: setpriv needs no account.
BOB, ALICE, STAFF = 2001, 2002, 2050


def as_user(uid, gid, *groups):
    """The program run as `uid`, primary group `gid`, member of `groups` only."""
    def prefix():
        if not shutil.which("setpriv"):
            return None
        member = [f"--groups={','.join(map(str, groups))}"] if groups else ["--clear-groups"]
        return ["setpriv", f"--reuid={uid}", f"--regid={gid}", *member]
    return prefix


def with_umask(mask):
    """The program run under `mask`, whatever the test's own umask is."""
    return lambda: ["sh", "-c", f'umask {mask:03o} && exec "$@"', "sh"]


def owned(directory, file=None):
    """The directory and QV.CFG given owners and modes: each (uid, gid, mode)."""
    def arrange(scene, test):
        needs_root(test, "give files away and run the program as another user")
        scene.fill()
        for path, spec in ((scene.path(), file), (scene.dir, directory)):
            if spec:
                os.chown(path, spec[0], spec[1])
                os.chmod(path, spec[2])
    return arrange


def mode_of_the_file(mode):
    def arrange(scene, test):
        scene.fill()
        os.chmod(scene.path(), mode)
    return arrange


def where_the_file_stays(mode=None):
    """QV.CFG rewritten in place: the same file, with `mode` where given."""
    def verify(test, scene, before):
        st = os.stat(scene.path())
        test.assertEqual(st.st_ino, before[scene.path()], "replaced, not rewritten in place")
        if mode is not None:
            test.assertEqual(oct(stat.S_IMODE(st.st_mode)), oct(mode))
    return verify


def where_the_file_is_new(mode):
    """QV.CFG replaced: a new file, with `mode`."""
    def verify(test, scene, before):
        st = os.stat(scene.path())
        test.assertNotEqual(st.st_ino, before[scene.path()], "rewritten in place, not replaced")
        test.assertEqual(oct(stat.S_IMODE(st.st_mode)), oct(mode))
    return verify


def sticky_as_root(scene, test):
    needs_root(test, "own every file")
    sticky(scene, test)


def sticky_with_a_hard_link_of_root(scene, test):
    needs_root(test, "run the program as another user")
    sticky(scene, test)
    os.chmod(scene.path(), 0o666)


def link_of_nobody_in_a_sticky_directory(scene, test):
    needs_root(test, "give a link away")
    sticky_with_a_secret(scene, test)
    plant_a_link_of_nobody(scene, None)


def bind_mounted_file(scene, test):
    """QV.CFG a mount point, as Docker's and Kubernetes' single-file mounts make it."""
    needs_root(test, "mount")
    scene.fill()
    r = subprocess.run(["mount", "--bind", scene.path("mounted.cfg"), scene.path()], capture_output=True, text=True)
    if r.returncode != 0:
        cannot_run(test, f"mount --bind refused: {r.stderr.strip()}")
    scene.mounts.append(scene.path())


def default_acl(scene, test):
    """The directory's default ACL lets nobody write every new file."""
    scene.fill()
    if not shutil.which("setfacl"):
        cannot_run(test, "setfacl is not installed (package acl)")
    r = subprocess.run(["setfacl", "-d", "-m", f"u:{NOBODY}:rw,m::rw", scene.dir], capture_output=True, text=True)
    if r.returncode != 0:
        cannot_run(test, f"setfacl refused: {r.stderr.strip()}")


def default_acl_over_a_file(mode):
    def arrange(scene, test):
        default_acl(scene, test)
        os.chmod(scene.path(), mode)
    return arrange


def access_acl(path):
    try:
        return os.getxattr(path, "system.posix_acl_access")
    except OSError:
        return None


def like_touch(mask):
    """A new QV.CFG gets the mode and ACL that touch gives a file there."""
    def verify(test, scene, before):
        subprocess.run(["sh", "-c", f"umask {mask:03o} && touch touched"], cwd=scene.dir, check=True)
        touched = scene.path("touched")
        try:
            saved, made = (oct(stat.S_IMODE(os.stat(p).st_mode)) for p in (scene.path(), touched))
            test.assertEqual(saved, made)
            test.assertEqual(access_acl(scene.path()), access_acl(touched))
        finally:
            os.unlink(touched)
    return verify


def writable_by_nobody(test, scene, before):
    like_touch(0o022)(test, scene, before)
    needs_root(test, "run a program as nobody")
    nobody = as_nobody()
    if nobody is None:
        cannot_run(test, "setpriv is not installed")
    r = subprocess.run([*nobody, "sh", "-c", ": >> QV.CFG"], cwd=scene.dir, capture_output=True, text=True)
    test.assertEqual(r.returncode, 0, f"the ACL's user cannot write the new file: {r.stderr}")


def no_acl_gained(test, scene, before):
    where_the_file_is_new(0o640)(test, scene, before)
    test.assertIsNone(access_acl(scene.path()), "the replacement gained the directory's default ACL")


def directory_flag(flag):
    """chattr +a or +i on the directory; where its file system has no such flags, on a tmpfs."""
    def arrange(scene, test):
        needs_root(test, "make a directory append-only or immutable")
        scene.fill()
        if not shutil.which("chattr"):
            cannot_run(test, "chattr is not installed (package e2fsprogs)")
        if subprocess.run(["chattr", f"+{flag}", scene.dir], capture_output=True).returncode != 0:
            scene.mount(test, "-t", "tmpfs", "-o", "size=16m", "tmpfs")
            scene.reopen()
            scene.fill()
            r = subprocess.run(["chattr", f"+{flag}", scene.dir], capture_output=True, text=True)
            if r.returncode != 0:
                cannot_run(test, f"chattr +{flag} refused: {r.stderr.strip()}")
        scene.undo.append(["chattr", f"-{flag}", scene.dir])
    return arrange


# The call a save makes between finding where a link leads and opening what it
# reaches there; its number as /proc/PID/syscall shows it (x86-64, and 439 everywhere).
CHECK_CALLS = "faccessat,faccessat2"
CHECK_NUMBERS = {"439", "269"}


def repoint_the_link_while_the_save_waits(scene, run):
    """Once the save is held in its check, QV.CFG leads elsewhere."""
    def held():
        try:
            with open(f"/proc/{run.proc.pid}/syscall") as f:
                return f.read().split(" ")[0] in CHECK_NUMBERS
        except OSError:
            return False
    wait_until(held, "the save to wait in its check of the file")
    os.symlink("other.cfg", scene.path("QV.CFG.new"))
    os.replace(scene.path("QV.CFG.new"), scene.path())


class Row:
    def __init__(self, name, code, error=None, reason=None, files=None, after=None, arrange=None,
                 start=None, attach=None, before_save=None, save=True, user=None, owner=None,
                 program="qvconfig", deaf_stderr=False, verify=None, during_save=None):
        self.name, self.code, self.error, self.reason = name, code, error, reason
        self.files = {"QV.CFG": OLD} if files is None else files
        self.after = self.files if after is None else after
        self.arrange, self.start, self.attach = arrange, start, attach
        self.before_save, self.save, self.user, self.owner = before_save, save, user, owner
        self.program, self.deaf_stderr, self.verify = program, deaf_stderr, verify
        self.during_save = during_save  # called after the key y, with the program at work


def inject(calls, result, when=1):
    return ["-e", f"trace={calls}", "-e", f"inject={calls}:{result}:when={when}"]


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
    Row("rename_exdev", 0, attach=inject(RENAMES, "error=EXDEV"), after={"QV.CFG": NEW},
        verify=where_the_file_stays()),
    Row("rename_eacces", 5, line(5, 0x040B), "permission denied", attach=inject(RENAMES, "error=EACCES")),
    Row("full_small_tmpfs", 101, line(101, 0x03A1), "the disk is full", arrange=full_tmpfs,
        after={"QV.CFG": OLD, "fill": None}),
    Row("read_only_bind_mount", 5, line(5, 0x00C4), "the file system is read-only", arrange=read_only_bind,
        save=False),
    Row("unwritable_directory_writable_file", 0, arrange=unwritable_directory, user=as_nobody,
        after={"QV.CFG": NEW}, owner=(NOBODY, NOBODY)),
    Row("root_keeps_the_owner", 0, arrange=owned_by_nobody, after={"QV.CFG": NEW}, owner=(NOBODY, NOBODY)),
    Row("qv_cfg_is_a_directory", 5, line(5, 0x0352), "is a directory", files={"QV.CFG": "dir"}),
    # Anything but a file or a directory is refused before the editor opens, as a
    # read-only file is, rather than lose every edit at the save; a FIFO without a
    # writer must not hang the start.
    *[Row(f"qv_cfg_is_{what}", 5, line(5, 0x00C4), "is not a regular file", files={"QV.CFG": content}, save=False)
      for what, content in (("a_fifo", "fifo"), ("a_socket", "socket"), ("a_link_to_dev_zero", ("link", "/dev/zero")),
                            ("a_link_to_dev_urandom", ("link", "/dev/urandom")),
                            ("a_link_to_dev_full", ("link", "/dev/full")))],
    Row("symlink_to_a_file", 0, files={"QV.CFG": ("link", "real.cfg"), "real.cfg": OLD},
        after={"QV.CFG": ("link", "real.cfg"), "real.cfg": NEW}),
    Row("dangling_symlink", 0, files={"QV.CFG": ("link", "real.cfg")},
        after={"QV.CFG": ("link", "real.cfg"), "real.cfg": DEFAULTS}),
    Row("symlink_loop", 3, line(3, 0x0352), "too many levels of symbolic links",
        files={"QV.CFG": ("link", "QV.CFG")}),
    Row("directory_removed", 2, line(2, 0x0352), "no such file or directory", before_save=remove_directory,
        after={}),
    # What the sweep of leftovers may remove: a file of our name pattern, size and
    # header, an hour old, that nobody holds locked; the pid in the name proves nothing.
    Row("dead_leftovers_removed", 0, arrange=leftovers(
        (f"QV.CFG.{DEAD}.tmp", DEFAULTS, 2, False), ("QV.CFG.1.tmp", DEFAULTS, 2, False),
        ("QV.CFG.7.tmp", DEFAULTS, 0, False), ("QV.CFG.8.tmp", DEFAULTS + b"x", 2, False)),
        after={"QV.CFG": NEW, "QV.CFG.7.tmp": DEFAULTS, "QV.CFG.8.tmp": DEFAULTS + b"x"}),
    Row("users_files_named_like_leftovers_kept", 0, arrange=leftovers(
        ("QV.CFG.2024.tmp", b"my notes\n", 2, False), ("QV.CFG.20240101.tmp", b"more notes\n", 2, False)),
        after={"QV.CFG": NEW, "QV.CFG.2024.tmp": b"my notes\n", "QV.CFG.20240101.tmp": b"more notes\n"}),
    Row("locked_leftover_kept", 0, arrange=leftovers((f"QV.CFG.{DEAD}.tmp", DEFAULTS, 2, True)),
        after={"QV.CFG": NEW, f"QV.CFG.{DEAD}.tmp": DEFAULTS}),
    Row("lock_refused_save_goes_on", 0, attach=inject("flock", "error=ENOLCK"), after={"QV.CFG": NEW}),
    # Links in a sticky directory everyone may write: followed only when they
    # belong to the user or to the directory's owner, whatever the kernel is set to.
    Row("foreign_link_in_a_sticky_directory", 5, line(5, 0x0352), FOREIGN_LINK, files={"secret": b"root only\n"},
        arrange=sticky_with_a_secret, before_save=plant_a_link_of_nobody,
        after={"QV.CFG": ("link", "secret"), "secret": b"root only\n"}),
    Row("link_of_the_directory_owner_in_a_sticky_directory", 0, arrange=sticky_with_a_file_of_nobody,
        files={"QV.CFG": ("link", "real.cfg"), "real.cfg": OLD}, user=as_nobody,
        after={"QV.CFG": ("link", "real.cfg"), "real.cfg": NEW}),
    Row("sticky_directory_writable_file_of_another_user", 0, arrange=sticky_with_a_writable_file_of_root,
        user=as_nobody, after={"QV.CFG": NEW}, owner=(0, 0)),
    Row("directory_fsync_eio", 101, line(101, 0x041C),
        "the new file is in place but may not survive a power loss (input/output error)",
        attach=inject("fsync", "error=EIO", when=2), after={"QV.CFG": NEW}),
    Row("directory_fsync_enospc", 101, line(101, 0x041C),
        "the new file is in place but may not survive a power loss (the disk is full)",
        attach=inject("fsync", "error=ENOSPC", when=2), after={"QV.CFG": NEW}),
    Row("directory_fsync_einval", 0, attach=inject("fsync", "error=EINVAL", when=2), after={"QV.CFG": NEW}),
    Row("size_limit_cuts_an_in_place_write", 101, line(101, 0x03A1), "the file is too large",
        arrange=unwritable_directory, user=as_nobody_writing_100_bytes_at_most),
    Row("size_limit_and_a_failed_write_back", 101, line(101, 0x03A1),
        "the file is too large; putting the old contents back failed too, so the file may be damaged",
        arrange=unwritable_directory, user=as_nobody_writing_100_bytes_at_most,
        attach=inject("pwrite64", "error=EIO"), after={"QV.CFG": NEW[:100] + OLD[100:]}),
    Row("hard_link_saved_in_place", 0, files={"QV.CFG": OLD, "other.cfg": ("hardlink", "QV.CFG")},
        after={"QV.CFG": NEW, "other.cfg": NEW}, verify=one_file_under_two_names),
    Row("attributes_copied", 0, arrange=with_attributes, after={"QV.CFG": NEW}, verify=attributes_kept),
    Row("attribute_copy_failing", 101, line(101, 0x0385), "the disk is full", arrange=with_attributes,
        attach=inject("fsetxattr", "error=ENOSPC")),
    Row("attribute_refused_skipped", 0, arrange=with_attributes, attach=inject("fsetxattr", "error=EPERM"),
        after={"QV.CFG": NEW}),
    Row("colon_in_the_program_name", 0, program="qv:edit", after={"QV.CFG": NEW}),
    Row("backslash_in_the_program_name", 0, program="qv\\edit", after={"QV.CFG": NEW}),
    Row("error_with_standard_error_unread", 5, line(5, 0x0352), files={"QV.CFG": "dir"}, deaf_stderr=True),
    # A signal that interrupts a call of the save makes it run again.
    *[Row(f"eintr_on_{calls.split(',')[0]}_{when}", 0, attach=inject(calls, "error=EINTR", when),
          after={"QV.CFG": NEW})
      for calls, when in (("openat", 1), ("openat", 3), ("linkat", 1), ("fsync", 1), ("fsync", 2), (RENAMES, 1))],
    # A replacement keeps the file's owner and group; where the new file cannot
    # be given them, the old file takes the new bytes.
    Row("another_users_file_kept_in_place", 0, arrange=owned((BOB, STAFF, 0o775), (BOB, STAFF, 0o660)),
        user=as_user(ALICE, ALICE, STAFF), after={"QV.CFG": NEW}, owner=(BOB, STAFF),
        verify=where_the_file_stays(0o660)),
    Row("group_kept_by_a_member", 0, arrange=owned((0, STAFF, 0o775), (ALICE, STAFF, 0o640)),
        user=as_user(ALICE, ALICE, STAFF), after={"QV.CFG": NEW}, owner=(ALICE, STAFF),
        verify=where_the_file_is_new(0o640)),
    Row("private_group_kept_in_a_setgid_directory", 0, arrange=owned((0, STAFF, 0o2775), (ALICE, ALICE, 0o640)),
        user=as_user(ALICE, ALICE, STAFF), after={"QV.CFG": NEW}, owner=(ALICE, ALICE),
        verify=where_the_file_is_new(0o640)),
    Row("group_of_a_former_member_kept_in_place", 0, arrange=owned((ALICE, ALICE, 0o755), (ALICE, STAFF, 0o640)),
        user=as_user(ALICE, ALICE), after={"QV.CFG": NEW}, owner=(ALICE, STAFF),
        verify=where_the_file_stays(0o640)),
    # A file with other links in a sticky directory everyone may write: another
    # user may have linked a file of theirs there; it is replaced, never written.
    Row("hard_link_in_a_sticky_directory_replaced", 0, arrange=sticky_as_root,
        files={"secret": OLD + b"s" * 401, "QV.CFG": ("hardlink", "secret")},
        after={"secret": OLD + b"s" * 401, "QV.CFG": NEW}, owner=(0, 0)),
    Row("hard_link_in_a_sticky_directory_not_replaceable", 5, line(5, 0x0377), LINKED_IN_A_SHARED_DIRECTORY,
        arrange=sticky_with_a_hard_link_of_root, files={"QV.CFG": OLD, "other.cfg": ("hardlink", "QV.CFG")},
        user=as_nobody, after={"QV.CFG": OLD, "other.cfg": OLD}),
    Row("hard_link_in_a_sticky_directory_rename_refused", 5, line(5, 0x040B), LINKED_IN_A_SHARED_DIRECTORY,
        arrange=sticky, files={"QV.CFG": OLD, "other.cfg": ("hardlink", "QV.CFG")},
        attach=inject(RENAMES, "error=EXDEV"), after={"QV.CFG": OLD, "other.cfg": OLD}),
    Row("foreign_link_in_a_sticky_directory_at_start", 5, line(5, 0x00C4), FOREIGN_LINK, save=False,
        files={"secret": OLD}, arrange=link_of_nobody_in_a_sticky_directory,
        after={"QV.CFG": ("link", "secret"), "secret": OLD}),
    # A rename refused because the name is a mount point, or the file system
    # will not, falls back to writing in place.
    Row("bind_mounted_file_saved_in_place", 0, files={"QV.CFG": OLD, "mounted.cfg": OLD}, arrange=bind_mounted_file,
        after={"QV.CFG": NEW, "mounted.cfg": NEW}),
    # A file system without owners or modes; a mode that already matches.
    *[Row(f"{call}_{error.lower()}_goes_on", 0, arrange=arrange, user=with_umask(0o022),
          attach=inject(call, f"error={error}"), after={"QV.CFG": NEW})
      for call, error, arrange in (("fchmod", "ENOSYS", mode_of_the_file(0o666)),
                                   ("fchmod", "EOPNOTSUPP", mode_of_the_file(0o666)),
                                   ("fchown", "ENOSYS", owned(None, (NOBODY, NOBODY, 0o644))),
                                   ("fchown", "EOPNOTSUPP", owned(None, (NOBODY, NOBODY, 0o644))))],
    Row("fchmod_refused_where_the_mode_already_matches", 0, arrange=mode_of_the_file(0o644), user=with_umask(0o022),
        attach=inject("fchmod", "error=EPERM"), after={"QV.CFG": NEW}, verify=where_the_file_is_new(0o644)),
    Row("fchmod_refused_where_the_mode_differs", 5, line(5, 0x0377), "operation not permitted",
        arrange=mode_of_the_file(0o666), user=with_umask(0o022), attach=inject("fchmod", "error=EPERM")),
    # A new file gets what the umask or the directory's default ACL give it, as a touched file does.
    Row("new_file_under_a_default_acl", 0, files={}, arrange=default_acl, user=with_umask(0o022),
        after={"QV.CFG": DEFAULTS}, verify=writable_by_nobody),
    Row("new_file_under_the_umask", 0, files={}, user=with_umask(0o027), after={"QV.CFG": DEFAULTS},
        verify=like_touch(0o027)),
    # Older kernels forgot the umask for unnamed files: here the kernel creates
    # under umask 0 while the program is told 022.
    Row("new_file_the_kernel_gave_no_umask", 0, files={}, user=with_umask(0),
        attach=inject("umask", "retval=18"), after={"QV.CFG": DEFAULTS}, verify=like_touch(0o022)),
    Row("replacement_gains_no_acl_from_the_directory", 0, arrange=default_acl_over_a_file(0o640),
        after={"QV.CFG": NEW}, verify=no_acl_gained),
    # A directory whose names cannot change takes no temporary file.
    Row("append_only_directory", 0, arrange=directory_flag("a"), after={"QV.CFG": NEW},
        verify=where_the_file_stays()),
    Row("new_file_in_an_append_only_directory", 0, files={}, arrange=directory_flag("a"),
        after={"QV.CFG": DEFAULTS}),
    Row("immutable_directory", 0, arrange=directory_flag("i"), after={"QV.CFG": NEW},
        verify=where_the_file_stays()),
    # The file a link leads to changes while the save is held between its check and its open.
    Row("link_repointed_during_a_slowed_save", 5, line(5, 0x0352), "the file changed while it was being saved",
        files={"QV.CFG": ("link", "real.cfg"), "real.cfg": OLD, "other.cfg": OLD},
        attach=inject(CHECK_CALLS, "delay_enter=3s"), during_save=repoint_the_link_while_the_save_waits,
        after={"QV.CFG": ("link", "other.cfg"), "real.cfg": OLD, "other.cfg": OLD}),
]


class FaultTable(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            cannot_run(self, "QVCONFIG does not name the built program")

    def run_row(self, row):
        needs_root(self, row.arrange, row.before_save, row.user)
        if row.attach:
            needs_attach(self)
        needs_strace = row.start or row.attach
        if needs_strace and not shutil.which("strace"):
            cannot_run(self, "strace is not installed")
        scene = Scene(row.files, row.program)
        try:
            if row.arrange:
                row.arrange(scene, self)
            else:
                scene.fill()
            before = {scene.path(n): os.lstat(scene.path(n)).st_ino for n in os.listdir(scene.dir)}
            self.check(row, scene, *self.drive(row, scene))
            if row.verify:
                row.verify(self, scene, before)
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
        run = PtyRun(scene.open_fd(), prefix, command=(f"./{row.program}",), deaf_stderr=row.deaf_stderr)
        tracer = None
        try:
            if row.save:
                run.to_save_question()
                if row.before_save:
                    row.before_save(scene, run)
                if row.attach:
                    tracer = Attached(run.proc.pid, row.attach)
                run.send(b"y")
                if row.during_save:
                    row.during_save(scene, run)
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
            if not row.deaf_stderr:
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


def add_row_tests(cls, rows, run):
    """One test method of `cls` per row, named after it, calling `run(self, row)`."""
    def make(row):
        def test(self):
            run(self, row)
        test.__name__ = f"test_{row.name}"
        return test
    for row in rows:
        setattr(cls, f"test_{row.name}", make(row))


add_row_tests(FaultTable, ROWS, FaultTable.run_row)


class KilledDuringTheSave(unittest.TestCase):
    """SIGKILL at each system call of the save in turn: QV.CFG is the old file
    or the new one, whole; a temporary name can be left only between the link
    and the rename, and a save an hour later removes it."""

    CALL = re.compile(r"^\d+\s+(\w+)\((.*)$")

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            cannot_run(self, "QVCONFIG does not name the built program")
        if not shutil.which("strace"):
            cannot_run(self, "strace is not installed")
        needs_attach(self)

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
                    if found:  # a later save clears what the killed one left, once it is an hour old
                        aged(scene.path(f"QV.CFG.{pid}.tmp"), 2)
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


class TwoSaves(unittest.TestCase):
    """A save in another PID namespace finds no process behind a live save's
    temporary file; the lock the live save holds on it, and its age, keep it."""

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            cannot_run(self, "QVCONFIG does not name the built program")
        for tool in ("strace", "unshare"):
            if not shutil.which(tool):
                cannot_run(self, f"{tool} is not installed")
        needs_root(self, "a new PID namespace (unshare --pid)")

    def test_a_save_in_another_pid_namespace_leaves_a_live_save_alone(self):
        scene = Scene({"QV.CFG": OLD})
        scene.fill()
        first = PtyRun(scene.open_fd())
        tracer = None
        try:
            first.to_save_question()
            # The first save stops before its rename, its temporary file in place.
            tracer = Attached(first.proc.pid, ["-e", f"trace={RENAMES}", "-e", f"inject={RENAMES}:delay_enter=8s"])
            first.send(b"y")
            temp = scene.path(f"QV.CFG.{first.proc.pid}.tmp")
            wait_until(lambda: os.path.exists(temp), "the first save's temporary file")
            fd = os.open(temp, os.O_RDONLY)
            try:
                with self.assertRaises(BlockingIOError, msg="the live save holds no lock"):
                    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            finally:
                os.close(fd)
            second = PtyRun(scene.open_fd(), ["unshare", "--pid", "--fork"])
            second.to_save_question()
            second.send(b"y")
            self.assertEqual(second.finish()[0], 0)
            self.assertTrue(os.path.exists(temp), "the second save removed the live one's file")
        finally:
            code, _, errors = first.finish()
            if tracer:
                tracer.finish()
            found = scene.state()
            scene.close()
        self.assertEqual(code, 0, errors)
        self.assertEqual(found, {"QV.CFG": NEW})


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def holder_of(path, pid):
    """The process under `pid` (itself or a child) that holds `path` open, or None."""
    for candidate in (pid, *children(pid)):
        try:
            fds = os.listdir(f"/proc/{candidate}/fd")
        except OSError:
            continue
        for fd in fds:
            try:
                if os.readlink(f"/proc/{candidate}/fd/{fd}") == path:
                    return candidate
            except OSError:
                pass
    return None


class OneFileRead(unittest.TestCase):
    """The size that decides the format and the bytes read come from one open
    file: another run's save between them changes neither."""

    COLOURS = bytes([0x1F, 0x4E, 0x70, 0x0A, 0x0B, 0x01])

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            cannot_run(self, "QVCONFIG does not name the built program")
        if not shutil.which("strace"):
            cannot_run(self, "strace is not installed")

    def test_a_save_by_another_run_during_the_read(self):
        v110 = bytearray(122)
        v110[0:41] = b"\x28" + b"O" * 40
        v110[115:121] = self.COLOURS
        v110[121] = 1  # no QWK style
        other = bytearray(default_image())
        other[115:121] = b"\x05OTHER"  # the other run's signature, where a 1.10 file keeps its colours
        scene = Scene({"QV.CFG": bytes(v110), "other.cfg": bytes(other)})
        scene.fill()
        cfg = scene.path()
        # The first open of QV.CFG is held for 5 s once it has its descriptor.
        run = PtyRun(scene.open_fd(), ["strace", "-f", "-qq", "-o", os.devnull, "-P", cfg,
                                       *inject("openat", "delay_exit=5s")])
        try:
            wait_until(lambda: holder_of(cfg, run.proc.pid), "the program to open QV.CFG")
            program = holder_of(cfg, run.proc.pid)
            os.rename(scene.path("other.cfg"), cfg)  # another run's save, as a rename
            self.assertIsNotNone(holder_of(f"{cfg} (deleted)", program), "the program moved on before the save")
            run.wait_output(b"Version 1.10 Config File Read")
            run.send(b"x")
            run.to_save_question()
            run.send(b"y")
        finally:
            code, screen, errors = run.finish()
            found = scene.state()
            scene.close()
        self.assertEqual(code, 0, errors)
        # The 1.10 file's colours, converted; never the other file's signature taken as colours.
        expected = default_image(o137=0, **{f"o{129 + i}": c for i, c in enumerate(self.COLOURS)})
        self.assertEqual(found, {"QV.CFG": expected})


WARNING = "Warning: this program file has been altered or damaged."


def interpreter(program):
    """The dynamic loader the program's header names (PT_INTERP)."""
    with open(program, "rb") as f:
        data = f.read()
    phoff, = struct.unpack_from("<Q", data, 0x20)
    size, count = struct.unpack_from("<HH", data, 0x36)
    for i in range(count):
        kind, _, offset, _, _, length = struct.unpack_from("<IIQQQQ", data, phoff + i * size)
        if kind == 3:
            return data[offset:offset + length].rstrip(b"\0").decode()
    return None


class Start:
    """A way to start the program: `how(scene, loader)` gives the command, the
    descriptors it needs and a prefix; what the self-check and the save do then."""

    def __init__(self, name, how, warning=False, code=0, error=None, reason=None):
        self.name, self.how, self.warning = name, how, warning
        self.code, self.error, self.reason = code, error, reason


def by_the_loader(scene, loader):
    return [loader, "./qvconfig"], (), []


def from_memory_by_the_loader(scene, loader):
    fd = os.memfd_create("qvconfig", 0)
    with open(PROGRAM, "rb") as f:
        os.write(fd, f.read())
    scene.held.append(fd)
    return [loader, f"/proc/self/fd/{fd}"], (fd,), []


def damaged_and_deleted(scene, loader):
    with open(scene.path("qvconfig"), "r+b") as f:  # a byte it loads, in a text not shown here
        f.seek(f.read().index(b"Please make the terminal at least"))
        f.write(b"p")
    fd = os.open(scene.path("qvconfig"), os.O_RDONLY)
    scene.held.append(fd)
    os.unlink(scene.path("qvconfig"))
    return [f"/proc/self/fd/{fd}"], (fd,), []


def failing_read_of_the_program(scene, loader):
    return ["./qvconfig"], (), ["strace", "-f", "-qq", "-o", os.devnull, "-P", scene.path("qvconfig"),
                                *inject("read", "error=EIO")]


def failing_open_of_the_program(error):
    """The self-check's open of its own file fails with `error`."""
    def how(scene, loader):
        return ["./qvconfig"], (), ["strace", "-f", "-qq", "-o", os.devnull, "-P", "/proc/self/exe",
                                    *inject("openat", f"error={error}")]
    return how


def from_memory(scene, loader):
    """memfd_create, then execve of /proc/self/fd/N: the running file is in no directory."""
    fd = os.memfd_create("qvconfig", 0)
    with open(PROGRAM, "rb") as f:
        os.write(fd, f.read())
    scene.held.append(fd)
    return [f"/proc/self/fd/{fd}"], (fd,), []


def by_its_descriptor(scene, loader):
    """fexecve on a descriptor of the program file."""
    fd = os.open(scene.path("qvconfig"), os.O_RDONLY)
    scene.held.append(fd)
    run = "import os, sys; os.execve(int(sys.argv[1]), ['qvconfig'], os.environ)"
    return [sys.executable, "-c", run, str(fd)], (fd,), []


def with_a_second_name_elsewhere(scene, loader):
    os.link(scene.path("qvconfig"), os.path.join(os.path.dirname(loader), "qvconfig"))
    return ["./qvconfig"], (), []


def bind_mounted(scene, loader):
    """The program file is a bind mount of a copy in another directory."""
    source = os.path.join(os.path.dirname(loader), "qvconfig")
    shutil.copy(PROGRAM, source)
    r = subprocess.run(["mount", "--bind", source, scene.path("qvconfig")], capture_output=True, text=True)
    if r.returncode != 0:
        raise CannotStart(f"mount --bind refused: {r.stderr.strip()}")
    scene.mounts.append(scene.path("qvconfig"))
    return ["./qvconfig"], (), []


def on_overlayfs(scene, loader):
    """The directory an overlay whose lower layer holds the program."""
    base = os.path.dirname(loader)
    lower, upper, work = (os.path.join(base, d) for d in ("lower", "upper", "work"))
    for d in (lower, upper, work):
        os.mkdir(d)
    shutil.copy(PROGRAM, os.path.join(lower, "qvconfig"))
    r = subprocess.run(["mount", "-t", "overlay", "-o", f"lowerdir={lower},upperdir={upper},workdir={work}",
                        "overlay", scene.dir], capture_output=True, text=True)
    if r.returncode != 0:
        raise CannotStart(f"mount -t overlay refused: {r.stderr.strip()}")
    scene.mounts.append(scene.dir)
    scene.reopen()
    return ["./qvconfig"], (), []


def on_bindfs(scene, loader):
    """The directory a FUSE mirror (bindfs) of another that holds the program."""
    if not shutil.which("bindfs"):
        raise CannotStart("bindfs is not installed")
    real = os.path.join(os.path.dirname(loader), "real")
    os.mkdir(real)
    shutil.copy(PROGRAM, os.path.join(real, "qvconfig"))
    os.unlink(scene.path("qvconfig"))  # FUSE mounts only on an empty directory
    r = subprocess.run(["bindfs", real, scene.dir], capture_output=True, text=True)
    if r.returncode != 0:
        raise CannotStart(f"bindfs refused: {r.stderr.strip()}")
    scene.mounts.append(scene.dir)
    scene.reopen()
    return ["./qvconfig"], (), []


class CannotStart(Exception):
    """This machine cannot start the program that way (a mount refused, a tool missing)."""


NO_OWN_PATH = "cannot learn where the program itself is (no such file or directory)"

STARTS = [
    Start("started_by_the_loader", by_the_loader),
    Start("loader_and_a_program_without_a_file", from_memory_by_the_loader, code=3, error=line(3, 0x0042),
          reason=NO_OWN_PATH),
    # A file found in no directory gives no directory: not "/" of "/memfd:qvconfig (deleted)",
    # nor the one a deleted file was in, as under the loader.
    Start("started_from_memory", from_memory, code=3, error=line(3, 0x0042), reason=NO_OWN_PATH),
    Start("deleted_damaged_program_checked", damaged_and_deleted, warning=True, code=3, error=line(3, 0x0042),
          reason=NO_OWN_PATH),
    # Where the running file is found by its inode, that is its directory.
    Start("started_by_its_descriptor", by_its_descriptor),
    Start("a_second_name_in_another_directory", with_a_second_name_elsewhere),
    Start("a_bind_mounted_program", bind_mounted),
    Start("a_directory_on_overlayfs", on_overlayfs),
    Start("a_directory_on_bindfs", on_bindfs),
    Start("read_error_in_the_self_check", failing_read_of_the_program, warning=True),
    # A shortage says nothing about the file: no check, no warning. A failing disk does.
    *[Start(f"{error.lower()}_opening_the_program_file", failing_open_of_the_program(error))
      for error in ("EMFILE", "ENFILE", "ENOMEM")],
    Start("eio_opening_the_program_file", failing_open_of_the_program("EIO"), warning=True),
]


class ProgramFileTable(unittest.TestCase):
    """The program's own file, found and checked however it was started: the
    self-check reads the running file, and QV.CFG goes beside it, never beside
    the loader."""

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            cannot_run(self, "QVCONFIG does not name the built program")

    def run_start(self, start):
        loader_source = interpreter(PROGRAM)
        if not loader_source:
            cannot_run(self, "the program names no loader")
        scene = Scene({})
        elsewhere = os.path.realpath(tempfile.mkdtemp(prefix="qv-loader-"))
        loader = os.path.join(elsewhere, "ld.so")
        shutil.copy(loader_source, loader)
        existed = os.path.lexists("/QV.CFG")
        try:
            scene.fill()
            try:
                command, fds, prefix = start.how(scene, loader)
            except CannotStart as why:
                cannot_run(self, str(why))
            if prefix[:1] == ["strace"] and not shutil.which("strace"):
                cannot_run(self, "strace is not installed")
            beside_the_loader = sorted(os.listdir(elsewhere))
            run = PtyRun(scene.open_fd(), prefix, command=command, pass_fds=fds)
            try:
                wait_until(lambda: WARNING.encode() in run.out or b"Quit" in run.out or run.proc.poll() is not None,
                           "the program to start")
                self.assertEqual(WARNING.encode() in run.out, start.warning)
                if start.warning:
                    run.send(b"x")
                if start.code == 0:
                    run.to_save_question()
                    run.send(b"y")
            except BaseException:
                run.proc.kill()  # a program left waiting for a key
                raise
            finally:
                code, screen, errors = run.finish()
            self.assertEqual(code, start.code, errors)
            self.assertEqual(sorted(os.listdir(elsewhere)), beside_the_loader, "a file was made beside the loader")
            self.assertEqual(os.path.lexists("/QV.CFG"), existed, "a file was made in the root directory")
            if start.code == 0:
                self.assertEqual(scene.state(), {"QV.CFG": DEFAULTS})
            else:
                self.assertIn(start.error + "\r\n", screen)
                self.assertEqual(errors, f"qvconfig: {start.reason}\n")
                self.assertEqual(scene.state(), {})
        finally:
            scene.close()
            shutil.rmtree(elsewhere, ignore_errors=True)


add_row_tests(ProgramFileTable, STARTS, ProgramFileTable.run_start)


if __name__ == "__main__":
    unittest.main()
