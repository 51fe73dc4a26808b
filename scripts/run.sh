#!/usr/bin/env bash
# Installs what is missing, builds the Release player into build/ and runs it with the
# arguments given to this script.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh player
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRVX_BUILD_TESTS=OFF >/dev/null
cmake --build build
exec build/krvx-panorama "$@"
