#!/usr/bin/env python3
"""Draws the main window's pictures: the preview pane's start picture about.bmp (245 x 237,
16 colours, 4 bits per pixel) and the button pictures (16 x 16 PNG, each stepping arrow also in
its greyed form). Standard library only; run it in this folder to redraw."""
import struct
import zlib

# The 16 colours of the start picture, (R, G, B).
PALETTE = [
    (0x00, 0x00, 0x00), (0x1E, 0x2A, 0x3A), (0x3A, 0x5F, 0x8C), (0x4F, 0x86, 0xC0),
    (0xF2, 0xB1, 0x34), (0xFF, 0xFF, 0xFF), (0xE8, 0xEE, 0xF5), (0xC8, 0xD6, 0xE6),
    (0x9A, 0xB0, 0xC8), (0x6B, 0x7C, 0x90), (0xB0, 0x3A, 0x2E), (0x5A, 0x9E, 0x4A),
    (0xF7, 0xD9, 0x8E), (0x80, 0x80, 0x80), (0xC0, 0xC0, 0xC0), (0x2C, 0x3E, 0x55),
]
INK, DEEP, TILE_BLUE, GOLD, PALE, MIST = 1, 2, 3, 4, 6, 7

# A 5 x 7 pixel font for the few letters the picture needs.
GLYPHS = {
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "G": ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    " ": ["00000"] * 7,
}


def inside_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - 1 - radius)
    cy = min(max(y, top + radius), bottom - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def draw_text(pixels, width, text, left, top, scale, colour):
    x = left
    for letter in text:
        rows = GLYPHS[letter]
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[(top + gy * scale + dy) * width + x + gx * scale + dx] = colour
        x += 6 * scale


def text_width(text, scale):
    return len(text) * 6 * scale - scale


def about_picture():
    width, height = 245, 237
    pixels = [0] * (width * height)
    for y in range(height):
        # Bands of three pale colours from top to bottom.
        band = PALE if y < 80 else (MIST if y < 160 else 8)
        for x in range(width):
            pixels[y * width + x] = band
    # Three archive tiles, back to front, as in the program icon.
    tiles = [((92, 20, 172, 80), DEEP), ((82, 34, 162, 94), TILE_BLUE), ((72, 48, 152, 108), GOLD)]
    for (left, top, right, bottom), fill in tiles:
        for y in range(top, bottom):
            for x in range(left, right):
                if inside_rounded(x, y, left, top, right, bottom, 8):
                    inner = inside_rounded(x, y, left + 3, top + 3, right - 3, bottom - 3, 5)
                    pixels[y * width + x] = fill if inner else INK
    for y in range(64, 72):
        for x in range(90, 134):
            pixels[y * width + x] = INK
    for y in range(64, 100):
        for x in range(107, 117):
            pixels[y * width + x] = INK
    title = "TESSALY"
    draw_text(pixels, width, title, (width - text_width(title, 4)) // 2, 126, 4, INK)
    subtitle = "ARCHIVE VIEWER"
    draw_text(pixels, width, subtitle, (width - text_width(subtitle, 2)) // 2, 170, 2, 15)
    # A thin rule above the lower band's text.
    for x in range(30, width - 30):
        pixels[192 * width + x] = 9
    draw_text(pixels, width, "CG  SCO  WAV", (width - text_width("CG  SCO  WAV", 2)) // 2,
              204, 2, DEEP)
    return width, height, pixels


def write_bmp4(path, width, height, pixels):
    row_bytes = ((width + 1) // 2 + 3) // 4 * 4
    body = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up rows
        row = bytearray(row_bytes)
        for x in range(width):
            value = pixels[y * width + x]
            if x % 2 == 0:
                row[x // 2] |= value << 4
            else:
                row[x // 2] |= value
        body += row
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(body), 2835, 2835, 16, 16)
    with open(path, "wb") as out:
        out.write(header + info + palette + bytes(body))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, size, pixel):
    rows = b"".join(
        b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(size)) for y in range(size))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def arrow(pointing_right, colour):
    def pixel(x, y):
        # A triangle with its tip at the side it points to, and a bar behind it.
        tx = 15 - x if pointing_right else x
        if 4 <= tx <= 11 and abs(y - 7.5) <= (tx - 3) * 0.75 and abs(y - 7.5) <= 6:
            return colour + (0xFF,)
        return (0, 0, 0, 0)
    return pixel


def open_picture(x, y):
    # An archive tile with an arrow pointing out of it to the right.
    if 1 <= x <= 9 and 3 <= y <= 13:
        edge = x in (1, 9) or y in (3, 13)
        return ((0x1E, 0x2A, 0x3A) if edge else (0xF2, 0xB1, 0x34)) + (0xFF,)
    if 10 <= x <= 14 and abs(y - 8) <= (14 - x) * 0.8 and abs(y - 8) <= 3:
        return (0x3A, 0x5F, 0x8C, 0xFF)
    if 7 <= x <= 10 and 7 <= y <= 9:
        return (0x3A, 0x5F, 0x8C, 0xFF)
    return (0, 0, 0, 0)


def main():
    width, height, pixels = about_picture()
    write_bmp4("about.bmp", width, height, pixels)
    write_png("open.png", 16, open_picture)
    ink, grey = (0x1E, 0x2A, 0x3A), (0x9A, 0x9A, 0x9A)
    write_png("previous.png", 16, arrow(False, ink))
    write_png("previous_disabled.png", 16, arrow(False, grey))
    write_png("next.png", 16, arrow(True, ink))
    write_png("next_disabled.png", 16, arrow(True, grey))


if __name__ == "__main__":
    main()
