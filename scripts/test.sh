#!/usr/bin/env bash
# Builds Tessaly and runs every test: first the normal build (programs, plug-ins, windows),
# then all of it again under AddressSanitizer and UndefinedBehaviorSanitizer, leak detection
# on, the Qt tests on the offscreen platform; last, a minute of every fuzz target, seeded with the
# fixtures (scripts/fuzz.sh). Warnings in the project's own code fail the build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=ON -DTESSALY_GUI=ON
cmake --build build-asan -j "$jobs"
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

./scripts/fuzz.sh 60
