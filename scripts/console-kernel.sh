#!/usr/bin/env bash
# Prints a directory holding the distribution's kernel (vmlinuz) and its PC
# speaker module (pcspkr.ko) for the console tests. The kernel package is only
# downloaded and unpacked there, once per user (the cache is in the home
# directory), never installed.
set -euo pipefail

cache="${XDG_CACHE_HOME:-$HOME/.cache}/qvconfig-console"

kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }'
}

package=$(kernel_package)
if [ -z "$package" ] && [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq >/dev/null
  package=$(kernel_package)
fi
if [ -z "$package" ]; then
  echo "apt-cache knows no kernel package behind linux-image-amd64" >&2
  exit 1
fi

dir="$cache/$package"
if [ -s "$dir/vmlinuz" ] && [ -s "$dir/pcspkr.ko" ]; then
  echo "$dir"
  exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/.fetch.XXXXXX")  # beside the cache, so the last step is a rename
trap 'rm -rf "$work"' EXIT
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)  # _apt cannot write into a private temp dir
(cd "$work" && apt-get download -qq "${sandbox[@]}" "$package") >&2
dpkg-deb -x "$work"/*.deb "$work/root"

kernel=$(find "$work/root/boot" -name 'vmlinuz-*' | head -n 1)
module=$(find "$work/root" -path '*/modules/*' -name 'pcspkr.ko*' | head -n 1)
if [ -z "$kernel" ] || [ -z "$module" ]; then
  echo "$package holds no vmlinuz or pcspkr module" >&2
  exit 1
fi
case "$module" in
  *.ko) cp "$module" "$work/pcspkr.ko" ;;
  *.ko.xz) xz -dc "$module" >"$work/pcspkr.ko" ;;
  *.ko.zst) zstd -qdc "$module" >"$work/pcspkr.ko" ;;
  *) echo "unknown module compression: $module" >&2; exit 1 ;;
esac
cp "$kernel" "$work/vmlinuz"

# Another run may fill the cache at the same moment: each moves in complete files.
mkdir -p "$dir"
mv "$work/pcspkr.ko" "$dir/pcspkr.ko"
mv "$work/vmlinuz" "$dir/vmlinuz"
echo "$dir"
