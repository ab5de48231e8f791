#!/usr/bin/env python3
"""Draws the program icon: a stack of three archive tiles, the front one carrying a "T", in the
program's own colours. One drawing on a 64 x 64 canvas gives the scalable icon (tessaly.svg) and
every PNG size (tessaly-16.png ... tessaly-256.png, the 64 one also the window icon), each
rendered with 4 x 4 or more samples a pixel. Standard library only.

    resources/make_icon.py [FOLDER]    writes into FOLDER (default: resources/icons/)

Run it again after changing the drawing and commit what it wrote; the icons test fails while
the committed files differ from what it draws."""
import math
import os
import struct
import sys
import zlib

CANVAS = 64
SIZES = (16, 32, 48, 64, 128, 256)

OUTLINE = (0x1E, 0x2A, 0x3A)
# Three tiles, back to front, each offset down and to the left: (left, top, right, bottom), fill.
TILES = (
    ((14, 6, 58, 40), (0x3A, 0x5F, 0x8C)),
    ((10, 14, 54, 48), (0x4F, 0x86, 0xC0)),
    ((6, 22, 50, 58), (0xF2, 0xB1, 0x34)),
)
TILE_RADIUS = 5
BORDER = 2


def shapes():
    """The drawing, painted in order: (left, top, right, bottom, corner radius, colour) in canvas
    units."""
    drawn = []
    for (left, top, right, bottom), fill in TILES:
        drawn.append((left, top, right, bottom, TILE_RADIUS, OUTLINE))
        drawn.append((left + BORDER, top + BORDER, right - BORDER, bottom - BORDER,
                      TILE_RADIUS - BORDER, fill))
    # The "T" on the front tile: a bar and a stem.
    drawn.append((14, 30, 42, 35, 0, OUTLINE))
    drawn.append((25, 30, 31, 51, 0, OUTLINE))
    return drawn


def svg():
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{CANVAS}" height="{CANVAS}" '
        f'viewBox="0 0 {CANVAS} {CANVAS}">',
        "  <title>Tessaly</title>",
    ]
    for left, top, right, bottom, radius, colour in shapes():
        corner = f' rx="{radius}"' if radius else ""
        fill = "#%02x%02x%02x" % colour
        lines.append(f'  <rect x="{left}" y="{top}" width="{right - left}" '
                     f'height="{bottom - top}"{corner} fill="{fill}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def span(shape, y):
    """The part [x0, x1) of the canvas row at height y that a rounded rectangle covers, or None."""
    left, top, right, bottom, radius, _ = shape
    if y < top or y >= bottom:
        return None
    if y < top + radius:
        dy = top + radius - y
    elif y > bottom - radius:
        dy = y - (bottom - radius)
    else:
        return left, right
    if dy >= radius:
        return None
    inset = radius - math.sqrt(radius * radius - dy * dy)
    return left + inset, right - inset


def render(size):
    """The icon as size x size pixels, rows top-down, 4 bytes R, G, B, A (straight alpha)."""
    drawn = shapes()
    colours = [None] + [shape[5] for shape in drawn]
    samples = max(4, 256 // size)  # per pixel and direction
    width = size * samples  # samples across the canvas
    unit = width / CANVAS  # samples per canvas unit
    pixels = bytearray()
    for py in range(size):
        sums = [[0, 0, 0, 0] for _ in range(size)]
        for sy in range(samples):
            y = (py * samples + sy + 0.5) / unit
            row = [0] * width
            for k, shape in enumerate(drawn, start=1):
                covered = span(shape, y)
                if covered is None:
                    continue
                # Samples whose centre lies in [x0, x1).
                first = max(0, math.ceil(covered[0] * unit - 0.5))
                end = min(width, math.ceil(covered[1] * unit - 0.5))
                if end > first:
                    row[first:end] = [k] * (end - first)
            for px in range(size):
                total = sums[px]
                for k in row[px * samples:(px + 1) * samples]:
                    if k:
                        r, g, b = colours[k]
                        total[0] += r
                        total[1] += g
                        total[2] += b
                        total[3] += 1
        for r, g, b, count in sums:
            if count == 0:
                pixels += b"\0\0\0\0"
            else:
                pixels += bytes((round(r / count), round(g / count), round(b / count),
                                 round(255 * count / (samples * samples))))
    return bytes(pixels)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(size, rgba):
    stride = size * 4
    rows = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "tessaly.svg"), "w", encoding="utf-8") as out:
        out.write(svg())
    for size in SIZES:
        with open(os.path.join(folder, f"tessaly-{size}.png"), "wb") as out:
            out.write(png(size, render(size)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons"))
