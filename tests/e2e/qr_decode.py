"""Decodes the QR code in a console's text output: qr_decode.py TEXT_FILE.

Draws the half-block cells as an image, a module to 8 by 8 pixels, and
prints what zbarimg reads from it."""
import re
import subprocess
import sys
import tempfile

SCALE = 8
# By cell: whether its upper and its lower module are light.
CELLS = {" ": (0, 0), "\u2584": (0, 1), "\u2580": (1, 0), "\u2588": (1, 1)}

text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
lines = [re.sub(r"\x1b\[[0-9;]*m", "", line) for line in text.splitlines() if "\x1b[97;40m" in line]
if not lines:
    sys.exit("no QR code in the output")
rows = []
for line in lines:
    cells = [CELLS[c] for c in line.rstrip("\r")]
    rows += [[cell[0] for cell in cells], [cell[1] for cell in cells]]
width = max(len(row) for row in rows)
pixels = bytearray()
for row in rows:
    line = bytearray()
    for light in row + [1] * (width - len(row)):
        line += bytes([255 if light else 0]) * SCALE
    pixels += bytes(line) * SCALE
with tempfile.NamedTemporaryFile(suffix=".pgm") as image:
    image.write(b"P5 %d %d 255\n" % (width * SCALE, len(rows) * SCALE) + bytes(pixels))
    image.flush()
    read = subprocess.run(["zbarimg", "--raw", "-q", image.name], capture_output=True, text=True)
if read.returncode != 0:
    sys.exit("zbarimg read no code: " + read.stderr)
print(read.stdout.strip())
