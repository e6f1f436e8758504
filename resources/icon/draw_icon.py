#!/usr/bin/env python3
"""Draws the updater's application icon, a stylised optical disc, and writes it as a Windows .ico.

The icon is drawn from geometry alone (no image is read), at 16, 32 and 48 pixels, as 32-bit images with
an alpha channel plus the 1-bit mask that older Windows versions use. The output is kept in the tree
(updater.ico beside this script) so that the build needs no Python; run this script again after changing
the drawing:

    python3 resources/icon/draw_icon.py resources/icon/updater.ico
"""

import math
import struct
import sys

SIZES = (16, 32, 48)
SUPERSAMPLES = 4  # samples per pixel edge, for smooth edges

# Radii as fractions of the disc's outer radius.
HOLE = 0.15
HUB_OUTER = 0.34
RIM_INNER = 0.90

SILVER = (206, 210, 220)
SHEEN = (110, 96, 214)   # the blue-violet shimmer of a BD's recording side
HUB = (236, 240, 246)
RIM = (128, 132, 148)
OUTLINE = (70, 72, 90)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def surface_colour(radius, angle):
    """The colour of the disc at a point given in outer radii and radians, or None outside it."""
    if radius > 1.0 or radius < HOLE:
        return None
    if radius > RIM_INNER:
        return RIM
    if radius < HUB_OUTER:
        return OUTLINE if radius < HOLE + 0.05 or radius > HUB_OUTER - 0.04 else HUB
    # Two light bands across the data area, as a disc shows when light falls on it.
    sheen = 0.5 + 0.5 * math.cos(2.0 * (angle - math.pi / 5.0))
    return mix(SILVER, SHEEN, sheen * 0.75)


def draw(size):
    """Rows of (r, g, b, a) pixels, top row first."""
    centre = size / 2.0
    outer = size / 2.0 - 0.5
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SUPERSAMPLES):
                for sx in range(SUPERSAMPLES):
                    px = x + (sx + 0.5) / SUPERSAMPLES - centre
                    py = y + (sy + 0.5) / SUPERSAMPLES - centre
                    colour = surface_colour(math.hypot(px, py) / outer, math.atan2(py, px))
                    if colour is not None:
                        covered += 1
                        total = [t + c for t, c in zip(total, colour)]
            if covered:
                alpha = round(255 * covered / SUPERSAMPLES ** 2)
                row.append(tuple(round(t / covered) for t in total) + (alpha,))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(rows):
    """One icon image: BITMAPINFOHEADER, 32-bit colour rows and the 1-bit mask, both bottom-up."""
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + colour + bytes(mask)


def icon_file(images):
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b''
    for size, data in images:
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b''.join(data for _, data in images)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: draw_icon.py OUTPUT.ico')
    images = [(size, dib(draw(size))) for size in SIZES]
    with open(sys.argv[1], 'wb') as out:
        out.write(icon_file(images))


if __name__ == '__main__':
    main()
