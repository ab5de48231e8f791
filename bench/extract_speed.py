#!/usr/bin/env python3
"""Times whole extraction jobs of tessaly-cli against tar -x of the same entries, as ratios.

- 500 pictures of 640 x 480 (8-bit PMS, VSP, 16-bit PMS) extracted to PNG and to BMP with 1, 2,
  4 and all cores (-j), against `tar -x` of the 500 picture files;
- four raw entries of 200 MB: `extract --raw` against `tar -x`, time and peak memory;
- 2,999 entries (90 MB): `list` against `tar -t`, `extract --raw` against `tar -x`.

Each figure is the median of several rounds, every command of a table run in each round, so a
change of the machine's load falls on all alike. With --before, a second tessaly-cli (an older
build) is timed in the same rounds, for a before / after table. Not run by CI. Usage:
    bench/extract_speed.py [--cli build/bin/tessaly-cli] [--before OLD-CLI] [--runs 5]
"""

import argparse
import os
import random
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from archive_speed import bench, make_files, mib, run_timed  # noqa: E402

WIDTH, HEIGHT = 640, 480
VSP_HEIGHT = 400  # the most a VSP's screen addresses
PICTURES = 500
DISTINCT = 10  # distinct pictures, repeated under 500 names


def bmp(path, width, height, bits, pixel, colours=256):
    """Writes a bottom-up BMP: 8 bits with a palette, or 24 bits; `pixel(x, y)` gives an index
    or an (r, g, b). A palette of 16 colours has the 16 levels a VSP can hold."""
    row_bytes = (width * bits // 8 + 3) & ~3
    palette = b""
    if bits == 8 and colours == 16:
        palette = b"".join(bytes((i * 17, (15 - i) * 17, i * 5 % 16 * 17, 0)) for i in range(16))
        palette += bytes(4 * 240)
    elif bits == 8:
        palette = b"".join(bytes((i * 5 % 256, i * 3 % 256, 255 - i, 0)) for i in range(256))
    rows = []
    for y in range(height - 1, -1, -1):
        if bits == 8:
            row = bytes(pixel(x, y) for x in range(width))
        else:
            row = b"".join(bytes(pixel(x, y)[::-1]) for x in range(width))
        rows.append(row + b"\0" * (row_bytes - len(row)))
    data = b"".join(rows)
    offset = 14 + 40 + len(palette)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                            256 if bits == 8 else 0, 0))
        f.write(palette + data)


def rgb565(rgb):
    """The colour as RGB565 holds it, widened back to 8 bits a channel."""
    r, g, b = rgb[0] >> 3, rgb[1] >> 2, rgb[2] >> 3
    return (r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2)


def make_pictures(folder, cli, kind, seed):
    """Writes 500 pictures of one kind as NAME.PMS / NAME.VSP; returns their names."""
    rng = random.Random(seed)
    sources = os.path.join(folder, "sources")
    os.makedirs(sources, exist_ok=True)
    made = []
    height = VSP_HEIGHT if kind == "vsp" else HEIGHT
    for i in range(DISTINCT):
        # Smooth shapes with a little grain: what game pictures compress like.
        cx, cy, grain = rng.randint(0, WIDTH), rng.randint(0, height), rng.randint(2, 6)
        noise = [rng.randrange(grain) for _ in range(4096)]

        def level(x, y):
            return ((x - cx) ** 2 + (y - cy) ** 2) // 900 + noise[(x * 31 + y * 17) % 4096]

        name = os.path.join(sources, f"S{i}.BMP")
        if kind == "pms16":
            bmp(name, WIDTH, height, 24, lambda x, y: rgb565((level(x, y) * 3 % 256,
                                                             (x + level(x, y)) % 256,
                                                             (y * 2 + level(x, y)) % 256)))
        else:
            colours = 16 if kind == "vsp" else 256
            bmp(name, WIDTH, height, 8, lambda x, y: level(x, y) % colours, colours)
        run_timed([cli, "convert", name, "--to", kind, "-o", sources, "--overwrite"], folder)
        made.append(os.path.join(sources, f"S{i}." + ("VSP" if kind == "vsp" else "PMS")))
    files = os.path.join(folder, "files")
    os.makedirs(files, exist_ok=True)
    names = []
    for k in range(PICTURES):
        name = f"P{k:04d}" + os.path.splitext(made[k % DISTINCT])[1]
        shutil.copyfile(made[k % DISTINCT], os.path.join(files, name))
        names.append(name)
    return files, names


def clear(folder):
    def do():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    return do


def table(title, rows, reference):
    """Prints each row's median as a ratio to the reference row's."""
    base = {label: median for label, _, median, _ in rows}[reference]
    print(f"\n{title}")
    print(f"{'command':<44}{'median s':>10}{'ratio':>8}{'peak MiB':>10}")
    for label, _, median, peak in rows:
        print(f"{label:<44}{median:>10.3f}{median / base:>8.2f}{mib(peak):>10}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--cli", default=os.path.join(here, "..", "build", "bin", "tessaly-cli"))
    parser.add_argument("--before", help="an older tessaly-cli, timed beside it")
    parser.add_argument("--before-jobs", action="store_true",
                        help="the older tessaly-cli has -j too: time it with each number of cores")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", help="folder for the files (default: a temporary one)")
    parser.add_argument("--only", choices=["pictures", "large", "many"], action="append")
    parser.add_argument("--kind", choices=["pms", "vsp", "pms16"], action="append",
                        help="the kinds of pictures timed (default: all three)")
    args = parser.parse_args()
    clis = [("", os.path.abspath(args.cli))]
    if args.before:
        clis.insert(0, ("before ", os.path.abspath(args.before)))
    parts = args.only or ["pictures", "large", "many"]
    cores = os.cpu_count() or 1
    work = args.work or tempfile.mkdtemp(prefix="tessaly-extract-bench-")
    try:
        if "pictures" in parts:
            for kind in args.kind or ("pms", "vsp", "pms16"):
                folder = os.path.join(work, kind)
                files, names = make_pictures(folder, clis[-1][1], kind, seed=len(kind))
                ald = os.path.join(folder, "PICTURES.ALD")
                tar = os.path.join(folder, "pictures.tar")
                run_timed([clis[-1][1], "pack", ald, *names], files)
                run_timed(["tar", "-cf", tar, *names], files)
                out = os.path.join(folder, "out")
                commands = [("tar -x", ["tar", "-xf", tar, "-C", out], clear(out))]
                for fmt in ("png", "bmp"):
                    for prefix, cli in clis:
                        for jobs in sorted({1, 2, 4, cores}):
                            # An older build without -j runs once, on one core.
                            if prefix and jobs != 1 and not args.before_jobs:
                                continue
                            argv = [cli, "extract", ald, "-o", out, "--image-format", fmt]
                            if not prefix or args.before_jobs:
                                argv += ["-j", str(jobs)]
                            commands.append((f"{prefix}extract {fmt} -j {jobs}", argv, clear(out)))
                height = VSP_HEIGHT if kind == "vsp" else HEIGHT
                table(f"{PICTURES} {kind} pictures of {WIDTH} x {height}",
                      bench(commands, folder, args.runs), "tar -x")
        if "large" in parts:
            folder = os.path.join(work, "large")
            files = os.path.join(folder, "files")
            os.makedirs(files, exist_ok=True)
            names = []
            rng = random.Random(9)
            for k in range(4):
                name = f"BIG{k}.BIN"
                with open(os.path.join(files, name), "wb") as f:
                    for _ in range(200):
                        f.write(rng.randbytes(1 << 20))
                names.append(name)
            ald = os.path.join(folder, "LARGE.ALD")
            tar = os.path.join(folder, "large.tar")
            run_timed([clis[-1][1], "pack", ald, *names], files)
            run_timed(["tar", "-cf", tar, *names], files)
            out = os.path.join(folder, "out")
            commands = [("tar -x", ["tar", "-xf", tar, "-C", out], clear(out))]
            for prefix, cli in clis:
                commands.append((f"{prefix}extract --raw", [cli, "extract", ald, "--raw", "-o", out],
                                 clear(out)))
            table("4 entries of 200 MB", bench(commands, folder, args.runs), "tar -x")
        if "many" in parts:
            folder = os.path.join(work, "many")
            files = os.path.join(folder, "files")
            os.makedirs(files, exist_ok=True)
            names = make_files(files, 2999, 90_000_000)
            ald = os.path.join(folder, "MANY.ALD")
            tar = os.path.join(folder, "many.tar")
            run_timed([clis[-1][1], "pack", ald, *names], files)
            run_timed(["tar", "-cf", tar, *names], files)
            out = os.path.join(folder, "out")
            listing = [("tar -t", ["tar", "-tf", tar], None)]
            extracting = [("tar -x", ["tar", "-xf", tar, "-C", out], clear(out))]
            for prefix, cli in clis:
                listing.append((f"{prefix}list", [cli, "list", ald], None))
                extracting.append((f"{prefix}extract --raw", [cli, "extract", ald, "--raw", "-o",
                                                              out], clear(out)))
            table("2,999 entries: list", bench(listing, folder, args.runs), "tar -t")
            table("2,999 entries: extract", bench(extracting, folder, args.runs), "tar -x")
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
