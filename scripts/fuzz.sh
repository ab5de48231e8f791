#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60), all at once,
# seeded with the fixture archives and the pictures and scenario files inside them. A finding
# (crash, leak, timeout, out-of-memory) fails the run and leaves its input in build-fuzz/findings/.
# Prints each target's runs and runs per second.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTESSALY_FUZZ=ON -DTESSALY_GUI=OFF \
  -DTESSALY_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"

fuzz=build-fuzz/bin
corpus=build-fuzz/corpus
findings=build-fuzz/findings
scratch=build-fuzz/tmp # extract_fuzz writes its files here
rm -rf "$corpus" "$findings" "$scratch"
mkdir -p "$corpus"/{archives,pictures} "$findings" "$scratch"

# Archive seeds: the first byte tells the kind (0 ALD, 1 CG DAT, 2 DISK DAT; 4 added: PNG output).
kind_byte() {
  case "$1" in
    *CG.DAT) printf '\001' ;;
    *DISK.DAT) printf '\002' ;;
    *) printf '\000' ;;
  esac
}
for archive in tests/data/fixtures/archives/*; do
  name=$(basename "$archive")
  { kind_byte "$name"; cat "$archive"; } > "$corpus/archives/$name"
  # The entries themselves seed the picture and reader targets.
  ASAN_OPTIONS=detect_leaks=0 "$fuzz/tessaly-cli" extract "$archive" --raw \
    -o "$corpus/pictures/$name" >/dev/null 2>&1 || true
done
find "$corpus/pictures" -type f -exec sh -c 'mv "$1" "$(dirname "$1")/../$(basename "$(dirname "$1")")-$(basename "$1")"' _ {} \;
find "$corpus/pictures" -mindepth 1 -type d -empty -delete

run() { # target corpus
  local target=$1 seeds=$2 work="build-fuzz/work/$1"
  rm -rf "$work" && mkdir -p "$work"
  cp "$seeds"/* "$work"/
  TMPDIR="$scratch" "$fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
    -artifact_prefix="$findings/$target-" -print_final_stats=1 "$work" \
    > "build-fuzz/$target.log" 2>&1
}

status=0
pids=()
for target in archive_fuzz extract_fuzz; do
  run "$target" "$corpus/archives" & pids+=($!)
done
for target in picture_fuzz reader_fuzz; do
  run "$target" "$corpus/pictures" & pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done

rm -rf "$scratch"
for target in archive_fuzz extract_fuzz picture_fuzz reader_fuzz; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$target.log")
  rate=$(sed -n 's/.*exec\/s: *\([0-9]*\).*/\1/p' "build-fuzz/$target.log" | tail -n 1)
  echo "$target: ${runs:-?} runs in ${seconds} s, ${rate:-?} runs a second"
done
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
  echo "The fuzzers found something: build-fuzz/findings/ and build-fuzz/*.log" >&2
  ls -l "$findings" >&2
  for target in archive_fuzz extract_fuzz picture_fuzz reader_fuzz; do
    grep -m 5 -E "ERROR|SUMMARY|abort|outside" "build-fuzz/$target.log" >&2 || true
  done
  exit 1
fi
