#!/usr/bin/env bash
# Builds Tessaly and shows it at work on the bundled sample archives in samples/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target tessaly-cli
for archive in samples/*.ALD samples/*.DAT; do
  echo "== $archive"
  build/bin/tessaly-cli list "$archive"
done
