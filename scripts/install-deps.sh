#!/usr/bin/env bash
# Installs what a fresh Debian/Ubuntu machine lacks to build and test qvconfig.
set -euo pipefail

missing=()
need_cmd() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need_file() { [ -e "$1" ] || missing+=("$2"); }

need_cmd g++ g++
need_cmd cmake cmake
need_cmd make make
need_cmd tmux tmux
need_cmd python3 python3
need_cmd pgrep procps
need_cmd strace strace
need_cmd setfacl acl  # default ACLs in the fault table
need_file /usr/include/term.h libncurses-dev  # terminfo: term.h and libtinfo
need_file /usr/include/gtest/gtest.h libgtest-dev
need_file /usr/share/terminfo/x/xterm-16color ncurses-term  # more terminal types for the end-to-end tests
need_cmd groff groff-base  # the lint of the manual page
need_cmd bindfs bindfs  # the fault table: the program in a directory on FUSE
# `make bench` (install-deps.sh bench): the peer program and the instruction counter.
if [ "${1:-}" = bench ]; then
  need_cmd dialog dialog
  need_cmd valgrind valgrind
fi
# `make fuzz` (install-deps.sh fuzz): clang and its libFuzzer runtime.
if [ "${1:-}" = fuzz ]; then
  need_cmd clang++ clang
  if ! command -v clang++ >/dev/null 2>&1 ||
     [ ! -e "$(clang++ -print-file-name="libclang_rt.fuzzer-$(uname -m).a")" ]; then
    missing+=(libclang-rt-14-dev)
  fi
fi

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  # Others may be installing at the same time: wait for the lock, not fail.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
