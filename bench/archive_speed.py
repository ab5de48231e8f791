#!/usr/bin/env python3
"""Times tessaly-cli list and extract against tar -t and tar -x on the same files.

Builds a folder of 2,999 files (90 MB by default, sizes spread from 1 KB to about 59 KB, some
names Japanese), packs them with `tessaly-cli pack` into one ALD and with tar into one tar
file, checks that the archive lists and extracts exactly those files, then runs each command
several times with a warm page cache and prints the best and the median wall time side by
side, with the peak memory (maximum resident set) of each run.

Not run by CI. Usage:
    bench/archive_speed.py [--cli build/bin/tessaly-cli] [--work DIR] [--runs 7]
"""

import argparse
import hashlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ENTRIES = 2999
TOTAL_BYTES = 90_000_000


def make_files(folder, count, total, seed=4):
    """Writes `count` files of about `total` bytes in all; returns their names in order."""
    rng = random.Random(seed)
    mean = total // count
    sizes = [rng.randint(1024, 2 * mean - 1024) for _ in range(count)]
    scale = total / sum(sizes)
    sizes = [max(1, int(size * scale)) for size in sizes]
    sizes[-1] += total - sum(sizes)
    names = []
    for i, size in enumerate(sizes, 1):
        # One name in ten is Japanese, so the code-page-932 conversion is on the path too.
        name = f"絵{i:04d}.BIN" if i % 10 == 0 else f"E{i:04d}.BIN"
        # Random bytes, so no file system or page cache trick makes them cheaper than real data.
        with open(os.path.join(folder, name), "wb") as f:
            f.write(rng.randbytes(size))
        names.append(name)
    return names


def run_measured(argv, cwd, stdout=subprocess.DEVNULL):
    """Runs a command; returns (seconds, peak resident KiB). Fails loudly on a non-zero exit."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, stdout=stdout, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        stderr = err.read().decode("utf-8", "replace")
    code = proc.returncode
    if code != 0:
        sys.exit(f"{' '.join(argv[:3])} ... exited with {code}:\n{stderr}")
    return elapsed, usage.ru_maxrss


def folder_digest(folder):
    digest = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            digest[name] = hashlib.sha256(f.read()).hexdigest()
    return digest


def bench(label, argv, cwd, runs, before=None):
    times, peaks = [], []
    for _ in range(runs):
        if before:
            before()
        seconds, peak = run_measured(argv, cwd)
        times.append(seconds)
        peaks.append(peak)
    return label, min(times), statistics.median(times), max(peaks)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                       "bin", "tessaly-cli"))
    parser.add_argument("--work", help="folder for the files (default: a temporary one)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--entries", type=int, default=ENTRIES)
    parser.add_argument("--bytes", type=int, default=TOTAL_BYTES)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    if not os.access(cli, os.X_OK):
        sys.exit(f"{cli}: no tessaly-cli there (build it, or give --cli)")

    work = args.work or tempfile.mkdtemp(prefix="tessaly-bench-")
    try:
        files = os.path.join(work, "files")
        os.makedirs(files, exist_ok=True)
        shutil.rmtree(files)
        os.makedirs(files)
        names = make_files(files, args.entries, args.bytes)
        ald = os.path.join(work, "BENCH.ALD")
        tar = os.path.join(work, "bench.tar")
        for path in (ald, tar):
            if os.path.exists(path):
                os.remove(path)

        pack_seconds, pack_peak = run_measured([cli, "pack", ald, *names], files)
        run_measured(["tar", "-cf", tar, *names], files)
        print(f"{args.entries} files, {args.bytes / 1e6:.1f} MB; BENCH.ALD "
              f"{os.path.getsize(ald) / 1e6:.1f} MB, bench.tar {os.path.getsize(tar) / 1e6:.1f} MB")
        print(f"pack: {pack_seconds:.3f} s, peak {pack_peak / 1024:.1f} MiB")

        # The archive must give back exactly the files before its speed means anything.
        listing = subprocess.run([cli, "list", ald], capture_output=True, check=True).stdout
        listed = [line.split(b"\t")[2].decode() for line in listing.splitlines()]
        if listed != names:
            sys.exit("tessaly-cli list does not give the packed names in order")
        out_ald = os.path.join(work, "out-ald")
        out_tar = os.path.join(work, "out-tar")

        def clear(folder):
            def do():
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
            return do

        clear(out_ald)()
        run_measured([cli, "extract", ald, "-o", out_ald], work)
        if folder_digest(out_ald) != folder_digest(files):
            sys.exit("tessaly-cli extract does not give back the packed files")

        results = [
            bench("tessaly-cli list", [cli, "list", ald], work, args.runs),
            bench("tar -t", ["tar", "-tf", tar], work, args.runs),
            bench("tessaly-cli extract", [cli, "extract", ald, "-o", out_ald], work, args.runs,
                  clear(out_ald)),
            bench("tessaly-cli extract --raw", [cli, "extract", ald, "--raw", "-o", out_ald],
                  work, args.runs, clear(out_ald)),
            bench("tar -x", ["tar", "-xf", tar, "-C", out_tar], work, args.runs, clear(out_tar)),
        ]
        print(f"{'command':<28}{'best s':>9}{'median s':>10}{'peak MiB':>10}")
        for label, best, median, peak in results:
            print(f"{label:<28}{best:>9.3f}{median:>10.3f}{peak / 1024:>10.1f}")
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
