#!/usr/bin/env bash
# Builds Tessaly and starts it on the bundled sample archives in samples/.
#
# First the command-line tool lists every sample and extracts samples/FIXA.ALD, converted (PMS
# and VSP pictures to BMP, through the image plug-ins built beside the program where needed),
# into build/samples/FIXA/. Then the program starts with settings and runtime folders of its own
# in the build tree (build/run/), prepared so that the folder tree shows samples/ and the file
# list its archives; the user's own settings, and the program's empty first-start default, are
# left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target tessaly tessaly-cli ifvsp ifpms ifqnt tessaly-samples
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

run="$root/build/run"
mkdir -p "$run/config/Ondrik" "$run/runtime" "$run/output"
chmod 700 "$run/runtime"
cat > "$run/config/Ondrik/Tessaly.ini" <<INI
[Setup]
InputFolder=$root/samples
OutputFolder=$run/output
INI
echo "== build/bin/tessaly (settings in $run/config, extraction into $run/output)"
export XDG_CONFIG_HOME="$run/config"
export XDG_RUNTIME_DIR="$run/runtime"
exec build/bin/tessaly
