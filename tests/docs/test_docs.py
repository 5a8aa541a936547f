"""The manual page: it formats without a warning, it has the sections a
reader looks for, and its EXIT STATUS list is RELIABILITY.md's."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PAGE = os.path.join(ROOT, "doc", "qvconfig.1")
RELIABILITY = os.path.join(ROOT, "RELIABILITY.md")

# groff exits with 0 whatever it warns about: any output is a fault.
DEVICES = (("the default device", []), ("a UTF-8 terminal", ["-Tutf8"]))
A_BROKEN_PAGE = ".TH X 1\n.SH NAME\nx \\- y\n.XY an undefined macro\n"

SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "FILES", "ENVIRONMENT",
            "EXIT STATUS", "NOTES", "SEE ALSO")

# 0 normal end, 1 no usable terminal, 5 a save refused, 100 a short file,
# 101 a full disk, 128 + n for the signals caught, 134 and 139 for a crash
# (abort, a memory fault), 255 Ctrl+C.
CODES_A_USER_MEETS = (0, 1, 5, 100, 101, 129, 131, 134, 139, 143, 255)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def lint(path, device_args):
    if not shutil.which("groff"):
        if os.environ.get("CI") == "true":
            raise AssertionError("groff is missing (scripts/install-deps.sh installs groff-base)")
        raise unittest.SkipTest("groff is missing; scripts/install-deps.sh installs groff-base")
    r = subprocess.run(["groff", "-man", "-ww", "-z", *device_args, path],
                       capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def plain(text):
    """The words of a roff or Markdown text, without fonts and markup."""
    text = re.sub(r"\\f(\(..|\[[^]]*\]|.)", "", text)
    text = text.replace("\\-", "-").replace("\\(aq", "'").replace("\\%", "").replace("`", "")
    return " ".join(text.split())


def man_sections(page):
    return [plain(m.group(1)).strip('"') for m in re.finditer(r"^\.SH +(.*)$", page, re.M)]


def man_exit_list(page):
    """(code, meaning) of each .TP entry of EXIT STATUS."""
    section = re.search(r'^\.SH +"?EXIT STATUS"?\n(.*?)(?=^\.SH )', page, re.M | re.S).group(1)
    rows = []
    for entry in section.split("\n.TP\n")[1:]:
        tag, _, body = entry.partition("\n")
        body = re.split(r"^\.(?:PP|SS|RE|IP|P|LP)\b", body, flags=re.M)[0]
        rows.append((int(re.fullmatch(r"\.B +(\d+)", tag).group(1)), plain(body)))
    return rows


def markdown_exit_list(text):
    """(code, meaning) of each row of the table under "## Exit codes"."""
    section = re.search(r"^## Exit codes\n(.*?)(?=^## |\Z)", text, re.M | re.S).group(1)
    return [(int(m.group(1)), plain(m.group(2)))
            for m in re.finditer(r"^\| *(\d+) *\| *(.*?) *\|$", section, re.M)]


class ManPageLint(unittest.TestCase):
    def test_the_page_formats_without_a_warning(self):
        for device, args in DEVICES:
            with self.subTest(device):
                rc, out = lint(PAGE, args)
                self.assertEqual((rc, out), (0, ""))

    def test_the_lint_reports_a_broken_page(self):
        with tempfile.NamedTemporaryFile("w", suffix=".1") as f:
            f.write(A_BROKEN_PAGE)
            f.flush()
            for device, args in DEVICES:
                with self.subTest(device):
                    _, out = lint(f.name, args)
                    self.assertIn("macro 'XY' not defined", out)

    def test_the_sections_stand_in_their_order(self):
        self.assertEqual(man_sections(read(PAGE)), list(SECTIONS))


class ExitCodes(unittest.TestCase):
    def test_the_page_lists_what_reliability_md_lists(self):
        page, table = man_exit_list(read(PAGE)), markdown_exit_list(read(RELIABILITY))
        self.assertEqual(page, table)

    def test_the_list_holds_the_codes_a_user_meets(self):
        codes = [code for code, _ in markdown_exit_list(read(RELIABILITY))]
        self.assertEqual(codes, sorted(codes), "the rows are in the order of their codes")
        for code in CODES_A_USER_MEETS:
            with self.subTest(code=code):
                self.assertIn(code, codes)


if __name__ == "__main__":
    unittest.main()
