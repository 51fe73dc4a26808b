#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing.
# Usage: scripts/deps.sh player|test
set -euo pipefail

common=(cmake ninja-build g++ pkg-config zlib1g-dev libpng-dev libjansson-dev libminizip-dev
        libsdl2-dev libvorbis-dev)
case "${1:-player}" in
    player) wanted=("${common[@]}" libbenchmark-dev binutils-m68k-linux-gnu) ;;
    test) wanted=("${common[@]}" libgtest-dev libgmock-dev libbenchmark-dev clang
                  libclang-rt-14-dev lld binutils-m68k-linux-gnu z80asm xvfb xfonts-base xdotool
                  x11-apps x11-utils imagemagick fusefat dosfstools) ;;
    *) echo "usage: $0 player|test" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo=(sudo)
    else
        echo "error: packages missing (${missing[*]}) and not running as root; install them" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get update -qq; then
    echo "error: apt-get update failed; cannot install ${missing[*]}" >&2
    exit 1
fi
if ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
    echo "error: could not install: ${missing[*]}" >&2
    exit 1
fi
