#!/usr/bin/env python3
"""Times tessaly-cli list and extract against tar -t and tar -x on the same files.

It also times the modding round trip, of the one archive and of the set of three volumes:
`extract --manifest` against `tar -x`, and `pack --manifest` (the volumes built back from the
extracted files and the manifest) against `tar -c` of the same files, and prints each one's best
and median time as a ratio of tar's.

Builds a folder of 2,999 files (90 MB by default, sizes spread from 1 KB to about 59 KB, some
names Japanese), packs them with `tessaly-cli pack` into one ALD and with tar into one tar
file, and lays the same files out as a set of three volumes (BENCHA.ALD ... BENCHC.ALD, link k
in volume k mod 3 + 1); checks that the archive and the set list and extract exactly those
files, then runs each command several times with a warm page cache and prints the best and the
median wall time side by side, with the peak memory (maximum resident set) of each run.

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


def write_set(folder, names, files, volumes=3, stem="BENCH"):
    """Writes the files as a set of ALD volumes, laid out as the games' tools write them: each
    volume's pointer table, the set's whole link table, the entries (header, data, padding to
    256 bytes) in link order, and the footer. Link k (from 1) is in volume (k - 1) % volumes + 1.
    Returns the volume paths."""
    sector = 256
    links = [((k - 1) % volumes + 1) for k in range(1, len(names) + 1)]
    slots = []
    counts = [0] * (volumes + 1)
    for volume in links:
        counts[volume] += 1
        slots.append(counts[volume])
    link_table = bytearray()
    for volume, slot in zip(links, slots):
        link_table += bytes([volume]) + slot.to_bytes(2, "little")
    link_table += bytes(-len(link_table) % sector or (0 if link_table else sector))
    paths = []
    for volume in range(1, volumes + 1):
        mine = [i for i, v in enumerate(links) if v == volume]
        table_size = -(-3 * (len(mine) + 3) // sector) * sector
        body = bytearray()
        starts = []
        position = table_size + len(link_table)
        for i in mine:
            name = names[i].encode("cp932")
            with open(os.path.join(files, names[i]), "rb") as f:
                data = f.read()
            header_length = 16 + (len(name) + 1 + 15) // 16 * 16
            header = (header_length.to_bytes(4, "little") + len(data).to_bytes(4, "little") +
                      bytes(8) + name + bytes(header_length - 16 - len(name)))
            entry = header + data
            entry += bytes(-len(entry) % sector)
            starts.append(position // sector)
            body += entry
            position += len(entry)
        starts.append(position // sector)
        table = bytearray(((table_size // sector)).to_bytes(3, "little"))
        for start in starts:
            table += start.to_bytes(3, "little")
        table += bytes(table_size - len(table))
        footer = (bytes([0x4E, 0x4C, 0x01, 0x00]) + (16).to_bytes(4, "little") +
                  bytes([volume]) + len(names).to_bytes(2, "little") + bytes(5))
        path = os.path.join(folder, f"{stem}{chr(ord('A') + volume - 1)}.ALD")
        with open(path, "wb") as f:
            f.write(table + link_table + body + footer)
        paths.append(path)
    return paths


def run_timed(argv, cwd, stdout=subprocess.DEVNULL):
    """Runs a command; returns its wall time in seconds. Fails loudly on a non-zero exit."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        code = subprocess.call(argv, cwd=cwd, stdout=stdout, stderr=err)
        elapsed = time.perf_counter() - start
        if code != 0:
            err.seek(0)
            sys.exit(f"{' '.join(argv[:3])} ... exited with {code}:\n"
                     f"{err.read().decode('utf-8', 'replace')}")
    return elapsed


GNU_TIME = "/usr/bin/time"


def peak_memory_kib(argv, cwd):
    """The maximum resident set of one run, by GNU time (a child of this Python process would
    inherit the interpreter's own high-water mark); None without it."""
    if not os.access(GNU_TIME, os.X_OK):
        return None
    with tempfile.NamedTemporaryFile("r") as report:
        run_timed([GNU_TIME, "-f", "%M", "-o", report.name, *argv], cwd)
        return int(report.read().strip().splitlines()[-1])


def folder_digest(folder):
    digest = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            digest[name] = hashlib.sha256(f.read()).hexdigest()
    return digest


def bench(commands, cwd, runs):
    """Runs each (label, argv, before) in turn, round after round, so that a change in the load
    of the machine falls on all of them alike; returns (label, best, median, peak) for each."""
    times = {label: [] for label, _, _ in commands}
    for _ in range(runs):
        for label, argv, before in commands:
            if before:
                before()
            times[label].append(run_timed(argv, cwd))
    results = []
    for label, argv, before in commands:
        if before:
            before()
        results.append((label, min(times[label]), statistics.median(times[label]),
                        peak_memory_kib(argv, cwd)))
    return results


def mib(kib):
    return "n/a" if kib is None else f"{kib / 1024:.1f}"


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

        pack_seconds = run_timed([cli, "pack", ald, *names], files)
        run_timed(["tar", "-cf", tar, *names], files)
        print(f"{args.entries} files, {args.bytes / 1e6:.1f} MB; BENCH.ALD "
              f"{os.path.getsize(ald) / 1e6:.1f} MB, bench.tar {os.path.getsize(tar) / 1e6:.1f} MB")
        again = os.path.join(work, "AGAIN.ALD")
        pack_peak = peak_memory_kib([cli, "pack", again, *names], files)
        os.remove(again)
        print(f"pack: {pack_seconds:.3f} s, peak {mib(pack_peak)} MiB")

        # The archive must give back exactly the files before its speed means anything.
        listing = subprocess.run([cli, "list", ald], capture_output=True, check=True).stdout
        listed = [line.split(b"\t")[2].decode() for line in listing.splitlines()]
        if listed != names:
            sys.exit("tessaly-cli list does not give the packed names in order")
        out_ald = os.path.join(work, "out-ald")
        out_set = os.path.join(work, "out-set")
        out_tar = os.path.join(work, "out-tar")
        volumes = write_set(work, names, files)
        listing = subprocess.run([cli, "list", "--set", volumes[0]], capture_output=True,
                                 check=True)
        listed = [line.split(b"\t")[4].decode() for line in listing.stdout.splitlines()]
        if listed != names or listing.stderr:
            sys.exit("tessaly-cli list --set does not give the names in link order, or warns:\n"
                     + listing.stderr.decode("utf-8", "replace"))

        def clear(folder):
            def do():
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
            return do

        clear(out_ald)()
        run_timed([cli, "extract", ald, "-o", out_ald], work)
        if folder_digest(out_ald) != folder_digest(files):
            sys.exit("tessaly-cli extract does not give back the packed files")
        clear(out_set)()
        run_timed([cli, "extract", "--set", volumes[0], "-o", out_set], work)
        if folder_digest(out_set) != folder_digest(files):
            sys.exit("tessaly-cli extract --set does not give back the files of the set")

        results = bench([
            ("tessaly-cli list", [cli, "list", ald], None),
            ("tessaly-cli list --set", [cli, "list", "--set", volumes[0]], None),
            ("tar -t", ["tar", "-tf", tar], None),
        ], work, args.runs) + bench([
            ("tessaly-cli extract", [cli, "extract", ald, "-o", out_ald], clear(out_ald)),
            ("tessaly-cli extract --raw", [cli, "extract", ald, "--raw", "-o", out_ald],
             clear(out_ald)),
            ("tessaly-cli extract --set", [cli, "extract", "--set", volumes[0], "-o", out_set],
             clear(out_set)),
            ("tar -x", ["tar", "-xf", tar, "-C", out_tar], clear(out_tar)),
        ], work, args.runs)
        def remove(path):
            def do():
                if os.path.exists(path):
                    os.remove(path)
            return do

        def round_trip(label, archive, originals):
            """Times `extract --manifest` of `archive` against `tar -x`, and `pack --manifest`
            against `tar -c` of the same files; the pack must first give back every volume of
            `originals` byte for byte."""
            out = os.path.join(work, f"out-manifest{label}")
            manifest = os.path.join(out, "manifest.json")
            packed = os.path.join(work, f"packed{label}")
            tar_again = os.path.join(work, "again.tar")
            clear(out)()
            run_timed([cli, "extract", archive, "-o", out, "--manifest", manifest], work)
            clear(packed)()
            run_timed([cli, "pack", "--manifest", manifest, "-o", packed], work)
            for original in originals:
                with open(original, "rb") as a, \
                        open(os.path.join(packed, os.path.basename(original)), "rb") as b:
                    if a.read() != b.read():
                        sys.exit(f"pack --manifest does not give {os.path.basename(original)} "
                                 "back byte for byte")
            return bench([
                (f"extract --manifest{label}", [cli, "extract", archive, "-o", out,
                                                "--manifest", manifest], clear(out)),
                (f"tar -x{label}", ["tar", "-xf", tar, "-C", out_tar], clear(out_tar)),
                (f"pack --manifest{label}", [cli, "pack", "--manifest", manifest, "-o", packed],
                 clear(packed)),
                # tar -c reads the same files, from the folder they were made in.
                (f"tar -c{label}", ["tar", "-cf", tar_again, "-C", files, *names],
                 remove(tar_again)),
            ], work, args.runs)

        # The round trip, of the one archive and of the set of three volumes (whose manifest
        # takes in every volume, found beside the first).
        trips = [(" (one)", round_trip(" (one)", ald, [ald])),
                 (" (set)", round_trip(" (set)", volumes[0], volumes))]
        for _, rows in trips:
            results += rows
        print(f"{'command':<30}{'best s':>9}{'median s':>10}{'peak MiB':>10}")
        for label, best, median, peak in results:
            print(f"{label:<30}{best:>9.3f}{median:>10.3f}{mib(peak):>10}")
        print(f"{'ratio to tar':<44}{'best':>8}{'median':>8}")
        for label, rows in trips:
            best = {row[0]: row[1] for row in rows}
            median = {row[0]: row[2] for row in rows}
            for ours, theirs in (("extract --manifest", "tar -x"), ("pack --manifest", "tar -c")):
                a, b = ours + label, theirs + label
                print(f"{a + ' / ' + b:<44}{best[a] / best[b]:>8.2f}{median[a] / median[b]:>8.2f}")
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
