"""Writes the icon of the desktop entry: the flask of the title screen, cut
from a .pixels snapshot and enlarged, as a PNG in the screen's four colours.

usage: crop_icon.py SNAPSHOT.pixels ICON.png
"""
import struct
import sys
import zlib

PALETTE = [(0, 0, 0), (0x55, 0xFF, 0xFF), (0xFF, 0x55, 0x55), (0xFF, 0xFF, 0xFF)]
LEFT, TOP, SIZE, SCALE = 8, 16, 64, 2  # the flask stands in x 20..60, y 20..77


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def main(source, target):
    rows = open(source).read().split()
    if len(rows) != 200 or any(len(row) != 320 for row in rows):
        sys.exit("crop_icon.py: %s is not a 320 x 200 .pixels snapshot" % source)
    raw = bytearray()
    for y in range(SIZE * SCALE):
        row = rows[TOP + y // SCALE]
        raw.append(0)
        for x in range(SIZE * SCALE):
            raw.extend(PALETTE[int(row[LEFT + x // SCALE])])
    side = SIZE * SCALE
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    open(target, "wb").write(png)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    main(sys.argv[1], sys.argv[2])
