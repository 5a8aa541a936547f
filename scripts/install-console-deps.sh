#!/usr/bin/env bash
# What the console tests need: QEMU, a static busybox and the distribution's
# kernel. Without them those tests are skipped, with one line saying why;
# under CI a missing piece fails the run instead.
set -uo pipefail
cd "$(dirname "$0")/.."

skip() {
  if [ "${CI:-}" = true ]; then
    echo "console tests cannot run: $1" >&2
    exit 1
  fi
  echo "console tests skipped: $1"
  exit 0
}

missing=()
command -v qemu-system-x86_64 >/dev/null 2>&1 || missing+=(qemu-system-x86)
dpkg-query -W -f='${Status}' busybox-static 2>/dev/null | grep -q ' installed$' || missing+=(busybox-static)

if [ ${#missing[@]} -gt 0 ]; then
  command -v apt-get >/dev/null 2>&1 || skip "${missing[*]} missing and this is not Debian (no apt-get)"
  [ "$(id -u)" -eq 0 ] || skip "${missing[*]} missing; install them as root: apt-get install --no-install-recommends ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  { apt-get -o DPkg::Lock::Timeout=600 update -qq && apt-get -o DPkg::Lock::Timeout=600 install -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends "${missing[@]}"; } >/dev/null ||
    skip "installing ${missing[*]} failed"
fi

command -v apt-get >/dev/null 2>&1 || skip "no apt-get to fetch the kernel package"
bash scripts/console-kernel.sh >/dev/null || skip "the kernel package could not be fetched"
