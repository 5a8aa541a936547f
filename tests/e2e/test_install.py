"""make install's step: the program into the selector's directory, runnable
there with its seal whole, and the manual page under the prefix; the
packager's install (cmake --install) into a staging directory."""
import filecmp
import os
import shutil
import subprocess
import tempfile
import unittest

from qvterm import PROGRAM, Session

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "install.sh")
BUILD_DIR = os.environ.get("QV_BUILD_DIR", "")
PAGE = os.path.join(ROOT, "doc", "qvconfig.1")
WARNING = "Warning: this program file has been altered or damaged."


def starts_clean_and_quits(test, s):
    """The editor came up without the damage warning; Quit and N end it with 0."""
    test.assertNotIn(WARNING, s.all_text())
    s.keys("End", "Enter")
    s.wait_text("Save CONFIG file? [Y/n]")
    s.keys("n")
    test.assertEqual(s.exit_code(), 0)
NOBODY = 65534


def install(directory, prefix=None, env=None, script=SCRIPT, program=None, user=None):
    environment = dict(os.environ)
    environment.pop("PREFIX", None)
    environment.pop("DESTDIR", None)
    environment.update(env or {})
    if prefix is not None:
        environment["PREFIX"] = prefix
    command = ["bash", script, program or PROGRAM, directory]
    if user is not None:
        command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", *command]
    return subprocess.run(command, env=environment, capture_output=True, text=True)


def listing(top):
    return sorted(os.path.relpath(os.path.join(d, n), top)
                  for d, dirs, files in os.walk(top) for n in dirs + files)


class Install(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            self.skipTest("QVCONFIG does not name the built program")
        self.scratch = tempfile.mkdtemp(prefix="qv-install-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.prefix = os.path.join(self.scratch, "prefix")
        self.installed_page = os.path.join(self.prefix, "share", "man", "man1", "qvconfig.1")

    def test_the_installed_program_runs_there_without_a_warning(self):
        results = []

        def install_here(path):
            os.remove(path)  # the session's own copy: only the installed one may run
            results.append(install(os.path.dirname(path), self.prefix))

        with Session(prepare=install_here) as s:
            r = results[0]
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(filecmp.cmp(PROGRAM, s.program, shallow=False), "not copied as it is")
            self.assertEqual(os.stat(s.program).st_mode & 0o777, 0o755)
            self.assertEqual([n for n in os.listdir(s.dir) if n.startswith(".")], [], "a temporary file was left")
            self.assertTrue(filecmp.cmp(PAGE, self.installed_page, shallow=False))
            self.assertEqual(os.stat(self.installed_page).st_mode & 0o777, 0o644)
            s.wait_editor()
            starts_clean_and_quits(self, s)

    def test_a_running_program_is_replaced(self):
        directory = os.path.join(self.scratch, "selector")
        os.mkdir(directory)
        target = os.path.join(directory, "qvconfig")
        shutil.copy(shutil.which("sleep"), target)  # a program busy in that place
        running = subprocess.Popen([target, "30"])
        self.addCleanup(running.wait)
        self.addCleanup(running.kill)
        r = install(directory, self.prefix)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(filecmp.cmp(PROGRAM, target, shallow=False))
        self.assertEqual(os.listdir(directory), ["qvconfig"], "a temporary file was left")
        self.assertIsNone(running.poll())

    def test_refusals_leave_everything_as_it_was(self):
        missing = os.path.join(self.scratch, "no-such-selector")
        taken = os.path.join(self.scratch, "taken")
        os.makedirs(os.path.join(taken, "qvconfig"))
        for what, directory, says in (
                ("no directory named", "", "make install DIR=/path/to/selector"),
                ("a directory that does not exist", missing, "is not a directory"),
                ("qvconfig there is a directory", taken, "qvconfig is a directory")):
            with self.subTest(what):
                before = listing(self.scratch)
                r = install(directory, self.prefix)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(says, r.stderr)
                self.assertEqual(listing(self.scratch), before)

    def test_without_a_prefix_a_user_without_root_gets_the_page_under_home(self):
        # As root, the run is made as nobody from copies that nobody can read.
        user = None
        script, program = SCRIPT, PROGRAM
        if os.getuid() == 0:
            if not shutil.which("setpriv"):
                if os.environ.get("CI") == "true":
                    self.fail("setpriv is missing")
                self.skipTest("running as root without setpriv to become another user")
            user = NOBODY
            source = os.path.join(self.scratch, "source")
            os.makedirs(os.path.join(source, "scripts"))
            os.makedirs(os.path.join(source, "doc"))
            script = shutil.copy(SCRIPT, os.path.join(source, "scripts"))
            shutil.copy(PAGE, os.path.join(source, "doc"))
            program = shutil.copy(PROGRAM, os.path.join(source, "qvconfig"))
            os.chmod(self.scratch, 0o755)
        home = os.path.join(self.scratch, "home")
        directory = os.path.join(self.scratch, "selector")
        for d in (home, directory):
            os.mkdir(d)
            if user is not None:
                os.chown(d, user, user)
        r = install(directory, env={"HOME": home}, script=script, program=program, user=user)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(filecmp.cmp(PAGE, os.path.join(home, ".local/share/man/man1/qvconfig.1"),
                                    shallow=False))
        self.assertTrue(filecmp.cmp(PROGRAM, os.path.join(directory, "qvconfig"), shallow=False))

    def test_destdir_goes_before_dir_and_prefix(self):
        stage = os.path.join(self.scratch, "stage")
        selector = "/srv/qv-selector-" + os.path.basename(self.scratch)  # made only inside the stage
        r = install(selector, "/usr", env={"DESTDIR": stage})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(os.path.exists(selector))
        self.assertEqual(listing(stage), sorted([
            "srv", "srv" + selector[4:], "srv" + selector[4:] + "/qvconfig",
            "usr", "usr/share", "usr/share/man", "usr/share/man/man1", "usr/share/man/man1/qvconfig.1"]))
        self.assertTrue(filecmp.cmp(PROGRAM, stage + selector + "/qvconfig", shallow=False))
        self.assertTrue(filecmp.cmp(PAGE, os.path.join(stage, "usr/share/man/man1/qvconfig.1"), shallow=False))


class PackagersInstall(unittest.TestCase):
    """cmake --install with DESTDIR, as a distribution's package build runs it,
    and the strip that follows it."""

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            self.skipTest("QVCONFIG does not name the built program")
        if not BUILD_DIR:
            self.skipTest("QV_BUILD_DIR does not name the build tree")
        self.stage = tempfile.mkdtemp(prefix="qv-stage-")
        self.addCleanup(shutil.rmtree, self.stage, ignore_errors=True)
        r = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"],
                           env=dict(os.environ, DESTDIR=self.stage), capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.program = os.path.join(self.stage, "usr/libexec/qvconfig/qvconfig")
        self.qvseal = os.path.join(self.stage, "usr/bin/qvseal")

    def test_program_tool_page_and_documents_under_the_stage(self):
        files = [name for name in listing(self.stage) if os.path.isfile(os.path.join(self.stage, name))]
        self.assertEqual(files, sorted([
            "usr/bin/qvseal", "usr/libexec/qvconfig/qvconfig",
            "usr/share/man/man1/qvconfig.1", "usr/share/man/man1/qvseal.1",
            "usr/share/doc/qvconfig/LICENSE", "usr/share/doc/qvconfig/README.md",
            "usr/share/doc/qvconfig/RELIABILITY.md"]))
        self.assertTrue(filecmp.cmp(PROGRAM, self.program, shallow=False), "not installed as built")
        self.assertEqual(os.stat(self.program).st_mode & 0o777, 0o755)
        self.assertTrue(filecmp.cmp(PAGE, os.path.join(self.stage, "usr/share/man/man1/qvconfig.1"),
                                    shallow=False))

    def test_the_installed_program_stripped_starts_without_a_warning(self):
        subprocess.run(["strip", self.program], check=True)
        check = subprocess.run([self.qvseal, "--check", self.program], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout)

        def the_stripped_one(path):
            shutil.copy(self.program, path)

        with Session(prepare=the_stripped_one) as s:
            s.wait_editor()
            starts_clean_and_quits(self, s)


class BuildSteps(unittest.TestCase):
    """What a packager and a newcomer run before anything is installed."""

    def test_plain_make_runs_no_dependency_step(self):
        for goals, installs in (([], False), (["build"], False), (["run"], True), (["test"], True)):
            with self.subTest(goals=goals):
                r = subprocess.run(["make", "-n", *goals], cwd=ROOT, capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual("install-deps.sh" in r.stdout, installs, r.stdout)

    def test_make_help_lists_the_targets(self):
        r = subprocess.run(["make", "help"], cwd=ROOT, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        for target in ("make run", "make test", "make install DIR=", "make deps", "make clean"):
            self.assertIn(target, r.stdout)

    def test_a_configure_without_googletest_leaves_the_tests_out(self):
        tree = tempfile.mkdtemp(prefix="qv-configure-")
        self.addCleanup(shutil.rmtree, tree, ignore_errors=True)
        r = subprocess.run(["cmake", "-S", ROOT, "-B", tree, "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        said = [line for line in r.stdout.splitlines() if "GoogleTest" in line]
        self.assertEqual(len(said), 1, r.stdout)
        self.assertIn("-DQV_TESTS=ON", said[0])
        self.assertFalse(os.path.exists(os.path.join(tree, "tests")), "the tests were configured")
        self.assertTrue(os.path.exists(os.path.join(tree, "Makefile")))


if __name__ == "__main__":
    unittest.main()
