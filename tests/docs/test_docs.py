"""The manual pages: they format without a warning and render what they
quote as typed; qvconfig's has the sections a reader looks for in
man-pages(7)'s order, its EXIT STATUS list is RELIABILITY.md's, which lists
every code the program ends with and no other, and its list of runtime error
locations is the program's."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PAGE = os.path.join(ROOT, "doc", "qvconfig.1")
PAGES = (PAGE, os.path.join(ROOT, "doc", "qvseal.1"))
# The steps' locations, and the segment the error line prints them in.
CONFIG_FILE_HEADER = os.path.join(ROOT, "src", "config", "config_file.h")
CONFIG_MESSAGES_SOURCE = os.path.join(ROOT, "src", "config", "config_messages.cpp")
RELIABILITY = os.path.join(ROOT, "RELIABILITY.md")
EXIT_CODES = os.path.join(ROOT, "src", "pc", "exit_codes.h")
SESSION = os.path.join(ROOT, "src", "terminal", "terminal_session.cpp")
# The crashes the program gives the terminal back on, then dies of.
FATAL = os.path.join(ROOT, "src", "terminal", "fatal_signal.cpp")

# groff exits with 0 whatever it warns about: any output is a fault.
DEVICES = (("the default device", []), ("a UTF-8 terminal", ["-Tutf8"]))
A_BROKEN_PAGE = ".TH X 1\n.SH NAME\nx \\- y\n.XY an undefined macro\n"

# man-pages(7)'s order of sections; the program has no options, and its keys
# stand where the options would.
MAN_PAGES_ORDER = ("NAME", "SYNOPSIS", "CONFIGURATION", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                   "RETURN VALUE", "ERRORS", "ENVIRONMENT", "FILES", "ATTRIBUTES", "VERSIONS",
                   "STANDARDS", "HISTORY", "NOTES", "CAVEATS", "BUGS", "EXAMPLES", "AUTHORS",
                   "REPORTING BUGS", "COPYRIGHT", "SEE ALSO")
SECTIONS_A_READER_LOOKS_FOR = ("NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "EXIT STATUS", "ENVIRONMENT",
                               "FILES", "EXAMPLES", "SEE ALSO")

# Texts the page quotes that must come out as typed, wherever a line breaks:
# a key's escape sequence, and names that a break must not hyphenate.
AS_TYPED = ("\\033[1;2A", "\\033[1;2B", "(TERMINFO,", "xterm-style bitmap")
WIDTHS = range(56, 101)

# The enumerator that stands for 128 + n after signal n, and the signal
# that is Ctrl-Break, which ends with 255 instead.
SIGNAL_BASE = "ExitBySignal"
BREAK_SIGNAL = "SIGINT"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def need_groff():
    if not shutil.which("groff"):
        if os.environ.get("CI") == "true":
            raise AssertionError("groff is missing (scripts/install-deps.sh installs groff-base)")
        raise unittest.SkipTest("groff is missing; scripts/install-deps.sh installs groff-base")


def lint(path, device_args):
    need_groff()
    r = subprocess.run(["groff", "-man", "-ww", "-z", *device_args, path],
                       capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def render(path, width):
    """The page as man shows it in a terminal of `width` columns, without fonts."""
    need_groff()
    r = subprocess.run(["groff", "-man", "-Tutf8", "-P", "-cbou", f"-rLL={width}n", path],
                       capture_output=True, text=True, check=True)
    return r.stdout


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


def exit_enumeration(header):
    """name: value of each enumerator of ExitCode."""
    body = re.search(r"^enum ExitCode\b[^{]*\{(.*?)^\};", header, re.M | re.S).group(1)
    body = re.sub(r"//[^\n]*", "", body)
    entries = [entry.strip() for entry in body.split(",") if entry.strip()]
    return {name: int(value) for name, value in (re.fullmatch(r"(\w+) *= *(\d+)", e).groups() for e in entries)}


def ending_signals(session):
    """The names in the session's EndingSignals and the crash handler's
    FatalSignals, the signals the program ends on."""
    names = []
    for body in re.findall(r"(?:EndingSignals|FatalSignals)\[\] *= *\{(.*?)\};", session, re.S):
        body = re.sub(r"^\s*#.*$", "", body, flags=re.M)  # #ifdef SIGPWR names no signal of the list
        names += re.findall(r"\bSIG[A-Z0-9]+\b", body)
    return names


def codes_the_program_ends_with(header, session):
    """code: where it comes from, one enumerator or "SIGxxx" for 128 + n."""
    named = exit_enumeration(header)
    base = named.pop(SIGNAL_BASE)
    codes = {}
    for name, value in named.items():
        codes.setdefault(value, []).append(name)
    for name in ending_signals(session):
        if name != BREAK_SIGNAL:
            codes.setdefault(base + signal.Signals[name], []).append(name)
    return codes


def markdown_exit_list(text):
    """(code, meaning) of each row of the table under "## Exit codes"."""
    section = re.search(r"^## Exit codes\n(.*?)(?=^## |\Z)", text, re.M | re.S).group(1)
    return [(int(m.group(1)), plain(m.group(2)))
            for m in re.finditer(r"^\| *(\d+) *\| *(.*?) *\|$", section, re.M)]


def locations_in_the_page(page):
    """(segment, [offsets]) of the list under "Runtime errors"."""
    section = re.search(r"^\.SS Runtime errors\n(.*?)(?=^\.S[HS] )", page, re.M | re.S).group(1)
    segment = re.search(r"always\n\.BR ([0-9A-F]{4}) ;", section).group(1)
    return segment, re.findall(r"^\.TP(?: \d+)?\n\.B ([0-9A-F]{4})$", section, re.M)


def locations_of_the_program():
    """(segment, [offsets]) that the program prints, from its table of checked steps."""
    segment = re.search(r"LocationSegment = 0x([0-9A-F]{4});", read(CONFIG_MESSAGES_SOURCE)).group(1)
    table = re.search(r"enum IoLocation : uint16_t \{(.*?)\};", read(CONFIG_FILE_HEADER), re.S).group(1)
    return segment, re.findall(r"At\w+ = 0x([0-9A-F]{4}),", table)


class ManPageLint(unittest.TestCase):
    def test_the_pages_format_without_a_warning(self):
        for page in PAGES:
            for device, args in DEVICES:
                with self.subTest(page=os.path.basename(page), device=device):
                    rc, out = lint(page, args)
                    self.assertEqual((rc, out), (0, ""))

    def test_quoted_texts_render_as_typed_at_any_width(self):
        broken = {}
        for width in WIDTHS:
            text = " ".join(render(PAGE, width).split())
            missing = [quoted for quoted in AS_TYPED if quoted not in text]
            if missing:
                broken[width] = missing
        self.assertEqual(broken, {}, "texts not rendered as typed, by terminal width")

    def test_the_lint_reports_a_broken_page(self):
        with tempfile.NamedTemporaryFile("w", suffix=".1") as f:
            f.write(A_BROKEN_PAGE)
            f.flush()
            for device, args in DEVICES:
                with self.subTest(device):
                    _, out = lint(f.name, args)
                    self.assertIn("macro 'XY' not defined", out)

    def test_the_sections_stand_in_man_pages_order(self):
        sections = man_sections(read(PAGE))
        for name in SECTIONS_A_READER_LOOKS_FOR:
            self.assertIn(name, sections)
        places = [MAN_PAGES_ORDER.index("OPTIONS" if name == "KEYS" else name) for name in sections]
        self.assertEqual(places, sorted(places), sections)

    def test_the_runtime_error_locations_are_the_programs(self):
        self.assertEqual(locations_in_the_page(read(PAGE)), locations_of_the_program())


class ExitCodes(unittest.TestCase):
    def test_the_page_lists_what_reliability_md_lists(self):
        page, table = man_exit_list(read(PAGE)), markdown_exit_list(read(RELIABILITY))
        self.assertEqual(page, table)

    def test_the_rows_are_in_the_order_of_their_codes(self):
        codes = [code for code, _ in markdown_exit_list(read(RELIABILITY))]
        self.assertEqual(codes, sorted(codes))

    def test_the_documents_list_every_code_the_program_ends_with_and_no_other(self):
        program = codes_the_program_ends_with(read(EXIT_CODES), read(SESSION) + read(FATAL))
        for name, rows in (("RELIABILITY.md", markdown_exit_list(read(RELIABILITY))),
                           ("the manual page", man_exit_list(read(PAGE)))):
            with self.subTest(name):
                listed = {code for code, _ in rows}
                self.assertEqual(sorted(listed - set(program)), [], "listed, but the program never ends with it")
                self.assertEqual({code: program[code] for code in sorted(set(program) - listed)}, {},
                                 "the program ends with it, but it is not listed")

    def test_a_signals_row_names_a_signal_the_program_ends_on_and_its_code(self):
        base = exit_enumeration(read(EXIT_CODES))[SIGNAL_BASE]
        ending = ending_signals(read(SESSION) + read(FATAL))
        for code, meaning in markdown_exit_list(read(RELIABILITY)):
            for name in re.findall(r"\bSIG[A-Z0-9]+\b", meaning):
                with self.subTest(code=code, signal=name):
                    self.assertIn(name, ending)
                    self.assertEqual(code, base + signal.Signals[name])

    def test_the_lists_are_read_from_the_sources(self):
        """The parsers find what the sources say, so the checks above can fail."""
        program = codes_the_program_ends_with(read(EXIT_CODES), read(SESSION) + read(FATAL))
        self.assertEqual(program[0], ["ExitNormal"])
        self.assertEqual(program[255], ["ExitBreak"])
        self.assertEqual(program[143], ["SIGTERM"])
        self.assertNotIn(130, program, "SIGINT ends with 255")
        header = "enum ExitCode : int {\n    ExitNormal = 0,\n    // a comment, with a comma\n" \
                 "    ExitBySignal = 128,\n    ExitOther = 7,\n};\n"
        session = "constexpr int EndingSignals[] = {\n    SIGINT, SIGHUP,\n#ifdef SIGPWR\n    SIGPWR,\n#endif\n};\n"
        self.assertEqual(codes_the_program_ends_with(header, session),
                         {0: ["ExitNormal"], 7: ["ExitOther"], 129: ["SIGHUP"], 128 + signal.SIGPWR: ["SIGPWR"]})


if __name__ == "__main__":
    unittest.main()
