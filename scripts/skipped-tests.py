#!/usr/bin/env python3
"""Lists every test that the last ctest run skipped, with its reason, from
ctest's log (Testing/Temporary/LastTest.log): gtest's skips, the Python
modules' skipped test methods, and whole entries that ended as skipped.

    skipped-tests.py LOG
"""
import re
import sys

BLOCK = re.compile(r"^\d+/\d+ Testing: (.*?)\n(.*?)(?=^\d+/\d+ Testing: |\Z)", re.M | re.S)
UNITTEST_TEST = re.compile(r"^(test\w*) \([\w.]+\) \.\.\. ")
UNITTEST_SKIP = re.compile(r"skipped '(.*)'$")
GTEST_SKIP = re.compile(r": Skipped\n(.*?)\n\[  SKIPPED \]", re.S)


def skips(log):
    for m in BLOCK.finditer(log):
        entry, body = m.group(1), m.group(2)
        output = body.split("Output:\n", 1)[-1]
        found = False
        current = None
        for line in output.splitlines():
            test = UNITTEST_TEST.match(line)
            if test:
                current = test.group(1)
            skip = UNITTEST_SKIP.search(line)
            if skip and current:
                yield f"{entry} {current}", skip.group(1)
                found = True
                current = None
        for reason in GTEST_SKIP.findall(output):
            yield entry, " ".join(reason.split())
            found = True
        if not found and re.search(r"^Test (Skipped|Not Run)", body, re.M):
            lines = [line for line in output.split("<end of output>")[0].splitlines()
                     if line.strip() and not line.startswith("---")]
            yield entry, lines[-1].strip() if lines else "no reason given"


def main():
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        found = list(skips(f.read()))
    if found:
        print(f"Skipped here ({len(found)}):")
        for name, reason in found:
            print(f"  {name}: {reason}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
