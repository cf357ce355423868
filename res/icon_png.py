#!/usr/bin/env python3
"""Writes the program's icon as a PNG of the given size: icon_png.py ICO SIZE OUT.

Reads the first image of an .ico file holding a paletted bitmap (1, 4 or 8
bits a pixel, with its transparency mask), as quillow.ico does. Sizes that are
whole multiples of the image repeat its pixels, keeping the drawing sharp;
smaller whole fractions average the pixels they cover.
"""
import struct
import sys
import zlib


def read_icon(data):
    """The first image as rows of (r, g, b, a), top row first."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count < 1:
        raise ValueError("not an icon file")
    offset = struct.unpack_from("<I", data, 6 + 12)[0]
    header_size, width, double_height, _, bits = struct.unpack_from("<IiiHH", data, offset)
    colours_used = struct.unpack_from("<I", data, offset + 32)[0]
    height = double_height // 2
    if bits not in (1, 4, 8) or width <= 0 or height <= 0:
        raise ValueError(f"unsupported icon image: {bits} bits a pixel, {width} x {height}")
    palette_size = colours_used or 1 << bits
    palette_at = offset + header_size
    palette = [struct.unpack_from("BBBx", data, palette_at + 4 * i)[::-1] for i in range(palette_size)]
    colour_stride = (width * bits + 31) // 32 * 4
    mask_stride = (width + 31) // 32 * 4
    colours_at = palette_at + 4 * palette_size
    mask_at = colours_at + colour_stride * height

    def bit_field(start, x, width_bits):
        byte = data[start + x * width_bits // 8]
        shift = 8 - width_bits - (x * width_bits) % 8
        return byte >> shift & ((1 << width_bits) - 1)

    rows = []
    for y in reversed(range(height)):  # stored bottom-up
        row = []
        for x in range(width):
            r, g, b = palette[bit_field(colours_at + y * colour_stride, x, bits)]
            transparent = bit_field(mask_at + y * mask_stride, x, 1)
            row.append((r, g, b, 0 if transparent else 255))
        rows.append(row)
    return rows


def scale(rows, size):
    source = len(rows)
    if size % source == 0:
        factor = size // source
        return [[pixel for pixel in row for _ in range(factor)] for row in rows for _ in range(factor)]
    if source % size == 0:
        factor = source // size
        return [[average([rows[y * factor + j][x * factor + i] for j in range(factor) for i in range(factor)])
                 for x in range(size)] for y in range(size)]
    raise ValueError(f"{size} is neither a multiple nor a whole fraction of {source}")


def average(pixels):
    """Colours weighted by their opacity, so transparent pixels do not darken edges."""
    alpha = sum(p[3] for p in pixels)
    if alpha == 0:
        return (0, 0, 0, 0)
    return tuple(round(sum(p[c] * p[3] for p in pixels) / alpha) for c in range(3)) + (round(alpha / len(pixels)),)


def png(rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(channel for pixel in row for channel in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: icon_png.py ICO SIZE OUT")
    with open(sys.argv[1], "rb") as source:
        rows = read_icon(source.read())
    with open(sys.argv[3], "wb") as out:
        out.write(png(scale(rows, int(sys.argv[2]))))


if __name__ == "__main__":
    main()
