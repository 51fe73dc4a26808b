#!/usr/bin/env bash
# Installs what is missing, builds the Release player into build/ and runs it with the
# arguments given to this script. Without arguments it runs the project's test card, which
# shows the widened picture, a sprite, sound and the pad's buttons.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh player
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRVX_BUILD_TESTS=OFF >/dev/null
cmake --build build
if [ $# -eq 0 ]; then
    card=build/testcard/testcard.bin
    if [ ! -f "$card" ]; then
        echo "error: the test card $card was not built; name a game: $0 GAME" >&2
        exit 1
    fi
    set -- "$card"
fi
exec build/krvx-panorama "$@"
