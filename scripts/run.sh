#!/usr/bin/env bash
# Installs what is missing, builds the Release player into the project's build/ and runs it in
# the folder this script was called from, with the arguments given to this script: that folder
# is where the player finds the game named by a relative path and keeps config.json, game.srm
# and the other files it reads and writes. Without arguments it runs the project's test card,
# which shows the widened picture, a sprite, sound and the pad's buttons, in a folder of its own,
# build/testcard-run: the card is no game of the caller's, so it reads none of the caller's
# files and writes no save beside them (a game.srm there stays the game's).
set -euo pipefail
# Through a symbolic link too (a "play" link in a games folder, or one on PATH): the project is
# where the script itself lies.
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
(
    cd "$root"
    scripts/deps.sh player
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRVX_BUILD_TESTS=OFF >/dev/null
    cmake --build build
)
if [ $# -eq 0 ]; then
    card=$root/build/testcard/testcard.bin
    if [ ! -f "$card" ]; then
        echo "error: the test card $card was not built; name a game: $0 GAME" >&2
        exit 1
    fi
    mkdir -p "$root/build/testcard-run"
    cd "$root/build/testcard-run"
    set -- "$card"
fi
exec "$root/build/krvx-panorama" "$@"
