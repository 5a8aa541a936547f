#!/usr/bin/env python3
"""The layout rule of the sources, checked on every include line:
only the terminal folder (and its tests) speaks terminfo or termios, no file
includes curses' screen API (the terminal is driven through its terminfo
description alone), and the program's logic and the PC it is written
against reach no POSIX header, no signals or error numbers of the host
(<csignal>, <cerrno>), and nothing of the terminal folder: the host's
errors are read in src/host, the terminal is met through the kit."""
import pathlib
import re
import sys

TERMINAL_HEADERS = re.compile(r'^(n?cursesw?/)?(term|termios)\.h$')
CURSES_HEADERS = re.compile(r'^(n?cursesw?/)?n?curses\.h$')
POSIX_HEADERS = re.compile(
    r'^(sys/.*|unistd|fcntl|dirent|poll|termios|signal|pthread|dlfcn|pwd|grp|'
    r'langinfo|locale|spawn|sched|errno|mach-o/.*|linux/.*|asm/.*)\.h$')
PLATFORM_HEADERS = re.compile(r'^(csignal|cerrno)$')
TERMINAL_DIRS = ('src/terminal/', 'tests/terminal/')
LOGIC_DIRS = ('src/flow/', 'src/config/', 'src/textui/', 'src/editor/', 'src/pc/')
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def faults(root):
    for path in sorted(root.rglob('*')):
        if path.suffix not in ('.h', '.cpp') or 'build' in path.relative_to(root).parts[0]:
            continue
        rel = path.relative_to(root).as_posix()
        for number, line in enumerate(path.read_text(errors='replace').splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = match.group(1)
            if CURSES_HEADERS.match(header):
                yield f'{rel}:{number}: <{header}>: curses\' screen API'
            elif TERMINAL_HEADERS.match(header) and not rel.startswith(TERMINAL_DIRS):
                yield f'{rel}:{number}: <{header}> outside the terminal folder'
            elif POSIX_HEADERS.match(header) and rel.startswith(LOGIC_DIRS):
                yield f'{rel}:{number}: POSIX header <{header}> in the program logic'
            elif PLATFORM_HEADERS.match(header) and rel.startswith(LOGIC_DIRS):
                yield f'{rel}:{number}: platform header <{header}> in the program logic'
            elif header.startswith('terminal/') and rel.startswith(LOGIC_DIRS):
                yield f'{rel}:{number}: "{header}" of the terminal folder in the program logic'


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
    found = list(faults(root))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
