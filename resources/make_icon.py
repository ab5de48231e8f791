#!/usr/bin/env python3
"""Draws the program icon (tessaly.png, 64 x 64): a stack of three archive tiles with a
lid, in the program's own colours. Standard library only; run it again to redraw."""
import struct
import sys
import zlib

SIZE = 64


def inside_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - 1 - radius)
    cy = min(max(y, top + radius), bottom - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def pixel(x, y):
    # Three tiles, back to front, each offset down and to the right.
    tiles = [
        ((14, 6, 58, 40), (0x3A, 0x5F, 0x8C)),
        ((10, 14, 54, 48), (0x4F, 0x86, 0xC0)),
        ((6, 22, 50, 58), (0xF2, 0xB1, 0x34)),
    ]
    colour = None
    for (left, top, right, bottom), fill in tiles:
        if inside_rounded(x, y, left, top, right, bottom, 5):
            border = not inside_rounded(x, y, left + 2, top + 2, right - 2, bottom - 2, 3)
            colour = (0x1E, 0x2A, 0x3A) if border else fill
    # The front tile carries a "T" of two bars.
    if colour is not None and 14 <= x < 42 and 30 <= y < 35:
        colour = (0x1E, 0x2A, 0x3A)
    if colour is not None and 25 <= x < 31 and 30 <= y < 51:
        colour = (0x1E, 0x2A, 0x3A)
    if colour is None:
        return (0, 0, 0, 0)
    return colour + (0xFF,)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = b"".join(
        b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(SIZE)) for y in range(SIZE))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tessaly.png")
