#!/usr/bin/env bash
# Builds Tessaly and shows it at work on the bundled sample archives in samples/: lists every
# sample, then extracts samples/FIXA.ALD, converted, into build/samples/FIXA/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target tessaly-cli
cli=build/bin/tessaly-cli
for archive in samples/*.ALD samples/*.DAT; do
  echo "== $cli list $archive"
  "$cli" list "$archive"
done

out=build/samples/FIXA
echo "== $cli extract samples/FIXA.ALD -o $out --overwrite"
status=0
"$cli" extract samples/FIXA.ALD -o "$out" --overwrite || status=$?
if [ "$status" -gt 1 ]; then
  exit "$status"
fi
if [ "$status" -eq 1 ]; then
  echo "(entries reported above were not converted: 16-bit PMS pictures need the PMS plug-in)"
fi
echo "Extracted samples/FIXA.ALD into $out/:"
ls "$out"
