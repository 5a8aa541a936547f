#!/usr/bin/env python3
"""Every test of the build tree has a name that does not change from build to
build: no value printed into it (gtest prints a struct as its raw bytes,
addresses included), so skip lists and test histories keep holding.

    check_test_names.py CTEST BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# A name is the test's path: words, digits and a few separators, nothing printed.
NAME = re.compile(r'^[A-Za-z0-9_./:-]+$')


def names(ctest, build_dir):
    """The names ctest lists. It is run on a copy of the tree's test files, so
    that its own log does not replace the log of the run this check is part of."""
    with tempfile.TemporaryDirectory(prefix='qv-names-') as copy:
        for directory, _, files in os.walk(build_dir):
            if 'CTestTestfile.cmake' in files:
                target = os.path.join(copy, os.path.relpath(directory, build_dir))
                os.makedirs(target, exist_ok=True)
                shutil.copy(os.path.join(directory, 'CTestTestfile.cmake'), target)
        listing = subprocess.run([ctest, '-N'], cwd=copy, check=True, capture_output=True, text=True).stdout
    return [m.group(1) for m in re.finditer(r'^\s*Test\s+#\d+: (.*)$', listing, re.M)]


def main():
    ctest, build_dir = sys.argv[1:3]
    found = names(ctest, build_dir)
    if not found:
        print('no tests listed')
        return 1
    bad = [name for name in found if not NAME.match(name)]
    for name in bad[:20]:
        print(f'a test name with a printed value in it: {name}')
    if bad:
        print(f'{len(bad)} of {len(found)} names would change from build to build')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
