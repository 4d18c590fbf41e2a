#!/usr/bin/env python3
"""Draws the program's icon (a rounded tile with a white "T" over a ledger
line) as a 512 x 512 PNG, with the same shapes as icons/tallowen.svg."""
import struct
import sys
import zlib

SIZE = 512
TILE = (0x1F, 0x5F, 0x8B)     # deep blue
ACCENT = (0xF2, 0xA6, 0x3B)   # amber ledger line
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded(x, y, x0, y0, x1, y1, r):
    if x < x0 or x >= x1 or y < y0 or y >= y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pixel(x, y):
    if not inside_rounded(x + 0.5, y + 0.5, 32, 32, 480, 480, 96):
        return (0, 0, 0, 0)
    if inside_rounded(x + 0.5, y + 0.5, 136, 120, 376, 176, 16):  # bar of the T
        return WHITE + (255,)
    if inside_rounded(x + 0.5, y + 0.5, 228, 120, 284, 392, 16):  # stem of the T
        return WHITE + (255,)
    if inside_rounded(x + 0.5, y + 0.5, 136, 412, 376, 436, 12):  # ledger line
        return ACCENT + (255,)
    return TILE + (255,)


def main(out):
    rows = b"".join(b"\0" + bytes(c for x in range(SIZE) for c in pixel(x, y)) for y in range(SIZE))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "icons/tallowen-512.png")
