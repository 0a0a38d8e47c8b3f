#!/usr/bin/env python3
"""Draws Wren's icon (a wren on a teal badge) and writes every form the program needs:
app/resources/wren.svg (scalable), wren-16.png, wren-32.png, and wren.ico (32x32 and 16x16, 16 colours, with
transparency masks). The shapes are defined once, in a unit square, and rasterised at each size."""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "resources")

# The 16-colour palette; index 0 is transparent (masked), the rest are the colours the shapes use.
PALETTE = [
    (0, 0, 0), (31, 111, 120), (139, 90, 43), (107, 66, 38), (224, 176, 64), (210, 164, 110), (255, 255, 255),
    (20, 20, 20), (60, 150, 158), (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]
BADGE, BODY, TAIL, BEAK, BELLY, WHITE, EYE, RIM = 1, 2, 3, 4, 5, 6, 7, 8


def in_rounded_square(x, y, lo, hi, radius):
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def in_polygon(x, y, points):
    inside = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            inside = not inside
    return inside


TAIL_POINTS = [(0.30, 0.58), (0.12, 0.20), (0.24, 0.17), (0.40, 0.50)]
BEAK_POINTS = [(0.78, 0.39), (0.93, 0.44), (0.78, 0.47)]


def colour_at(x, y):
    """Palette index of the point (x, y) of the unit square; the last shape drawn wins."""
    if not in_rounded_square(x, y, 0.02, 0.98, 0.2):
        return 0
    colour = RIM if not in_rounded_square(x, y, 0.07, 0.93, 0.16) else BADGE
    if in_polygon(x, y, TAIL_POINTS):
        colour = TAIL
    if in_ellipse(x, y, 0.50, 0.60, 0.27, 0.21):
        colour = BODY
    if in_ellipse(x, y, 0.56, 0.68, 0.17, 0.10):
        colour = BELLY
    if in_ellipse(x, y, 0.68, 0.43, 0.14, 0.14):
        colour = BODY
    if in_polygon(x, y, BEAK_POINTS):
        colour = BEAK
    if in_ellipse(x, y, 0.71, 0.40, 0.045, 0.045):
        colour = EYE
    return colour


def raster(size):
    """Rows of palette indices, top row first, sampled at pixel centres."""
    return [[colour_at((col + 0.5) / size, (row + 0.5) / size) for col in range(size)] for row in range(size)]


def png(size):
    rows = raster(size)
    raw = b"".join(b"\0" + bytes(v for i in r for v in (PALETTE[i] + ((255,) if i else (0,)))) for r in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico_image(size):
    """A 4-bit device-independent bitmap with its AND mask, bottom row first, rows padded to 4 bytes."""
    rows = raster(size)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = b""
    mask = b""
    for row in reversed(rows):
        packed = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for col, index in enumerate(row):
            packed[col // 2] |= index << (4 if col % 2 == 0 else 0)
            if index == 0:
                bits[col // 8] |= 0x80 >> (col % 8)
        xor += bytes(packed)
        mask += bytes(bits)
    return info + palette + xor + mask


def ico(sizes):
    images = [ico_image(s) for s in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        directory += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    return directory + b"".join(images)


def svg():
    def hexcolour(i):
        return "#%02x%02x%02x" % PALETTE[i]
    def points(p):
        return " ".join("%.2f,%.2f" % (x * 100, y * 100) for x, y in p)
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 100 100">
  <title>Wren</title>
  <rect x="2" y="2" width="96" height="96" rx="20" fill="{hexcolour(RIM)}"/>
  <rect x="7" y="7" width="86" height="86" rx="16" fill="{hexcolour(BADGE)}"/>
  <polygon points="{points(TAIL_POINTS)}" fill="{hexcolour(TAIL)}"/>
  <ellipse cx="50" cy="60" rx="27" ry="21" fill="{hexcolour(BODY)}"/>
  <ellipse cx="56" cy="68" rx="17" ry="10" fill="{hexcolour(BELLY)}"/>
  <circle cx="68" cy="43" r="14" fill="{hexcolour(BODY)}"/>
  <polygon points="{points(BEAK_POINTS)}" fill="{hexcolour(BEAK)}"/>
  <circle cx="71" cy="40" r="4.5" fill="{hexcolour(EYE)}"/>
</svg>
"""


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "wren.svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    for size in (16, 32):
        with open(os.path.join(OUT, f"wren-{size}.png"), "wb") as f:
            f.write(png(size))
    with open(os.path.join(OUT, "wren.ico"), "wb") as f:
        f.write(ico([32, 16]))


if __name__ == "__main__":
    main()
