#!/usr/bin/env python3
"""Draws quillow.ico: one 32 x 32 image with a 256-colour palette.

A feather-blue disc with a white arrow pointing down into a tray: the
program's one job. Run it to regenerate the committed icon.
"""
import struct
import sys

SIZE = 32
TRANSPARENT, BLUE, DARK, WHITE = 0, 1, 2, 3
PALETTE = {TRANSPARENT: (0, 0, 0), BLUE: (0x2e, 0x86, 0xc9), DARK: (0x1b, 0x4f, 0x7a), WHITE: (0xff, 0xff, 0xff)}


def pixel(x, y):
    """Colour index at (x, y), y counted from the top."""
    cx = cy = (SIZE - 1) / 2
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    if d2 > 15.5 ** 2:
        return TRANSPARENT
    if d2 > 14 ** 2:
        return DARK
    shaft = 13 <= x <= 18 and 6 <= y <= 15
    head = 16 <= y <= 22 and abs(x - cx) <= 22 - y + 0.5
    tray = 24 <= y <= 25 and 8 <= x <= 23 or 21 <= y <= 25 and (x in (8, 9, 22, 23))
    return WHITE if shaft or head or tray else BLUE


def icon():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 8, 0, 0, 0, 0, 0, 0)
    palette = b"".join(struct.pack("BBBB", *reversed(PALETTE.get(i, (0, 0, 0))), 0) for i in range(256))
    colours = b"".join(bytes(row) for row in reversed(rows))  # bottom-up
    mask = b""
    for row in reversed(rows):
        bits = 0
        for x, index in enumerate(row):
            if index == TRANSPARENT:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    image = header + palette + colours + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 22)
    return directory + image


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "quillow.ico", "wb") as out:
        out.write(icon())
