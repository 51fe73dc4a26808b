#!/usr/bin/env bash
# Installs what is missing, builds every test and runs them: first the fuzz targets (clang,
# libFuzzer, a few seconds each), then the test build (g++, AddressSanitizer and
# UndefinedBehaviorSanitizer) under CTest, whose summary ends the output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

if compgen -G "fuzz/*/CMakeLists.txt" >/dev/null; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKRVX_FUZZ=ON -DKRVX_BUILD_TESTS=OFF -DKRVX_BUILD_BENCH=OFF -DKRVX_BUILD_TOOLS=OFF \
        -DKRVX_BUILD_FRONTEND=OFF >/dev/null
    cmake --build build-fuzz
    ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$jobs"
fi

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRVX_SANITIZE=ON >/dev/null
cmake --build build-test
# Tests labelled "slow" (the full exercisers) are run by hand: ctest --test-dir build-test -L slow
ctest --test-dir build-test --output-on-failure -j "$jobs" -LE slow
