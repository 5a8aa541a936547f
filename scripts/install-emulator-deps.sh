#!/usr/bin/env bash
# What the emulator tests need: an X server without a screen (Xvfb), X key
# events (xdotool), screenshots (ImageMagick), xset, and the terminal
# emulators themselves (GNU screen runs inside xterm). Their fonts come as recommended packages, so those
# are installed too. Without them the tests are skipped, with one line saying
# why; under CI a missing piece fails the run instead.
set -uo pipefail

skip() {
  if [ "${CI:-}" = true ]; then
    echo "emulator tests cannot run: $1" >&2
    exit 1
  fi
  echo "emulator tests skipped: $1"
  exit 0
}

missing=()
need_cmd() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need_cmd Xvfb xvfb
need_cmd xdotool xdotool
[ -x /usr/bin/convert ] || missing+=(imagemagick)  # another convert may come first on PATH
need_cmd xset x11-xserver-utils
need_cmd xterm xterm
need_cmd urxvt rxvt-unicode
need_cmd st stterm
need_cmd sakura sakura
need_cmd pterm pterm
need_cmd mlterm mlterm
need_cmd kitty kitty
need_cmd alacritty alacritty
need_cmd konsole konsole
need_cmd screen screen
# pterm's own X font draws the line-drawing characters off their cells; the tests give it this one.
[ -e /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || missing+=(fonts-dejavu-core)

[ ${#missing[@]} -eq 0 ] && exit 0
command -v apt-get >/dev/null 2>&1 || skip "${missing[*]} missing and this is not Debian (no apt-get)"
[ "$(id -u)" -eq 0 ] || skip "${missing[*]} missing; install them as root: apt-get install ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
{ apt-get update -qq && apt-get install -y -qq -o DPkg::Lock::Timeout=600 -o APT::Install-Recommends=true "${missing[@]}"; } >/dev/null ||
  skip "installing ${missing[*]} failed"
