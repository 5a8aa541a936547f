#!/usr/bin/env bash
# make install: the program into the selector's directory, the manual page
# under PREFIX.
#
#   install.sh PROGRAM DIR
#
# PROGRAM is copied to DIR/qvconfig byte for byte: it reads QV.CFG from the
# directory it sits in. The manual page goes to $PREFIX/share/man/man1;
# without PREFIX, /usr/local for root and ~/.local for anyone else. DESTDIR,
# for a staged install, goes before DIR and PREFIX alike; DIR is then made
# there when missing.
set -euo pipefail

program=${1:-}
dir=${2:-}
page="$(cd "$(dirname "$0")/.." && pwd)/doc/qvconfig.1"

fail() {
  echo "install: $*" >&2
  exit 1
}

destdir=${DESTDIR:-}
[ -n "$dir" ] || fail "name the selector's directory: make install DIR=/path/to/selector"
[ -f "$program" ] || fail "$program is missing; build it first (make build)"
[ -f "$page" ] || fail "$page is missing"
if [ -n "$destdir" ]; then
  case "$dir" in /*) ;; *) fail "with DESTDIR, DIR must be an absolute path" ;; esac
  mkdir -p "$destdir$dir"
  dir=$destdir$dir
fi
[ -d "$dir" ] || fail "$dir is not a directory; QV.CFG and the program belong in the selector's directory"
if [ -d "$dir/qvconfig" ]; then fail "$dir/qvconfig is a directory"; fi

if [ -z "${PREFIX:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    PREFIX=/usr/local
  else
    [ -n "${HOME:-}" ] || fail "HOME is not set; give PREFIX"
    PREFIX=$HOME/.local
  fi
fi
mandir=$destdir$PREFIX/share/man/man1

# A plain copy under a temporary name, then a rename over the old program:
# a copy running from there keeps its file, and no half-written program is
# ever left under the name.
temp=$(mktemp "$dir/.qvconfig.XXXXXX")
trap 'rm -f "$temp"' EXIT
cp "$program" "$temp"
chmod 755 "$temp"
cmp -s "$program" "$temp" || fail "the copy in $dir differs from $program"
mv -fT "$temp" "$dir/qvconfig"
trap - EXIT
echo "installed $dir/qvconfig"

mkdir -p "$mandir"
install -m 644 "$page" "$mandir/qvconfig.1"
echo "installed $mandir/qvconfig.1"

# man finds ~/.local/share/man through ~/.local/bin on PATH, or through MANPATH.
if [ -z "$destdir" ] && command -v manpath >/dev/null 2>&1 &&
   ! manpath 2>/dev/null | tr : '\n' | grep -qxF "$PREFIX/share/man"; then
  echo "man does not look in $PREFIX/share/man yet; add it with"
  echo "  export MANPATH=\"$PREFIX/share/man:\""
fi
