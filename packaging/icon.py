#!/usr/bin/env python3
"""Draws Tovrila's icon and writes it as a Windows .ico file.

A page on a blue tile with an open padlock before it: the write protection
taken off. Drawn here at build time, so that no image of unknown origin is
kept in the repository. Standard library only; the same bytes every run.

Usage: icon.py OUTPUT.ico [PREVIEW.png]
"""

import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)

# RGBA colours.
TILE_TOP = (0x2F, 0x7B, 0xD8, 255)
TILE_BOTTOM = (0x1A, 0x4E, 0x9C, 255)
PAGE = (0xFF, 0xFF, 0xFF, 255)
FOLD = (0xC9, 0xD6, 0xE8, 255)
TEXT = (0x9A, 0xA8, 0xBC, 255)
LOCK = (0xF5, 0xB3, 0x1B, 255)
LOCK_EDGE = (0xB9, 0x7A, 0x05, 255)
SHACKLE = (0xD4, 0xDA, 0xE2, 255)
KEYHOLE = (0x5A, 0x3A, 0x00, 255)


def in_rounded_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_ring_top(x, y, cx, cy, outer, inner):
    d = (x - cx) ** 2 + (y - cy) ** 2
    return y <= cy and inner * inner <= d <= outer * outer


# The layers from back to front: (colour, test of a point in 0..1 squared,
# y growing downwards). Small sizes leave out what would only blur.
def layers(size):
    tile = lambda x, y: in_rounded_rect(x, y, 0.02, 0.02, 0.98, 0.98, 0.18)
    page = lambda x, y: (0.20 <= x <= 0.68 and 0.10 <= y <= 0.84
                         and x - 0.52 <= y - 0.10)
    fold = lambda x, y: 0.52 <= x <= 0.68 and 0.10 <= y <= 0.26 and \
        x - 0.52 >= y - 0.10
    lines = lambda x, y: 0.27 <= x <= 0.55 and any(
        top <= y <= top + 0.04 for top in (0.34, 0.45, 0.56))
    # The shackle is lifted out of the body on the right: open.
    cx, cy, outer, inner = 0.60, 0.44, 0.13, 0.075
    shackle = lambda x, y: (
        in_ring_top(x, y, cx, cy, outer, inner)
        or (cx - outer <= x <= cx - inner and cy <= y <= 0.62)
        or (cx + inner <= x <= cx + outer and cy <= y <= cy + 0.04))
    edge = lambda x, y: in_rounded_rect(x, y, 0.43, 0.58, 0.91, 0.93, 0.06)
    body = lambda x, y: in_rounded_rect(x, y, 0.46, 0.61, 0.88, 0.90, 0.04)
    keyhole = lambda x, y: ((x - 0.67) ** 2 + (y - 0.72) ** 2 <= 0.045 ** 2
                            or (0.65 <= x <= 0.69 and 0.72 <= y <= 0.83))
    result = [(None, tile), (PAGE, page), (FOLD, fold)]
    if size >= 32:
        result.append((TEXT, lines))
    result += [(SHACKLE, shackle), (LOCK_EDGE, edge), (LOCK, body)]
    if size >= 32:
        result.append((KEYHOLE, keyhole))
    return result


def tile_colour(y):
    return tuple(round(a + (b - a) * y) for a, b in zip(TILE_TOP, TILE_BOTTOM))


def draw(size):
    """Rows of RGBA tuples, top row first, each pixel averaged over a grid of
    samples so that edges are smooth at every size."""
    samples = 3 if size > 64 else 8
    shapes = layers(size)
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(samples):
                y = (py + (sy + 0.5) / samples) / size
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    colour = None
                    for fill, inside in shapes:
                        if inside(x, y):
                            colour = fill or tile_colour(y)
                    if colour:
                        for i in range(3):
                            total[i] += colour[i]
                        total[3] += 255
            n = samples * samples
            alpha = total[3] / n
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(total[i] / total[3] * 255)
                                 for i in range(3)) + (round(alpha),))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel)
                   for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(rows):
    """A 32-bit bitmap as an icon holds it: the picture bottom row first,
    then a mask that marks the fully transparent pixels."""
    size = len(rows)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows)
                      for r, g, b, a in row)
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + bytes(mask)


def ico(images):
    """images: (size, bytes) pairs. The 256-pixel image is a PNG, as Windows
    has taken it since Vista; the small ones are bitmaps for older readers."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                           len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[-1])
    drawings = {size: draw(size) for size in SIZES}
    images = [(size, png(rows) if size == 256 else dib(rows))
              for size, rows in drawings.items()]
    with open(argv[1], "wb") as out:
        out.write(ico(images))
    if len(argv) == 3:
        with open(argv[2], "wb") as out:
            out.write(png(drawings[256]))


if __name__ == "__main__":
    main(sys.argv)
