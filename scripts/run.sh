#!/usr/bin/env bash
# Builds Tessaly and shows it at work on the bundled sample archives in samples/: lists every
# sample, then extracts samples/FIXA.ALD, converted (PMS and VSP pictures to BMP, through the
# image plug-ins built beside the program where needed), into build/samples/FIXA/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target tessaly-cli ifvsp ifpms tessaly-samples
cli=build/bin/tessaly-cli
# samples/ holds the fixture copies; the build draws and packs the project's own into
# build/samples/.
for archive in samples/*.ALD samples/*.DAT build/samples/*.ALD build/samples/*.DAT; do
  echo "== $cli list $archive"
  "$cli" list "$archive"
done

out=build/samples/FIXA
rm -rf "$out" # only this script writes there; start clean so the listing shows this run
echo "== $cli extract samples/FIXA.ALD -o $out"
status=0
"$cli" extract samples/FIXA.ALD -o "$out" || status=$?
if [ "$status" -gt 1 ]; then
  exit "$status"
fi
echo "Extracted samples/FIXA.ALD into $out/:"
ls "$out"
