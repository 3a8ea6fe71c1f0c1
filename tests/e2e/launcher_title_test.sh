# The title screen's pixels: the flask with its strokes at the first pause, the
# monogram added by the second, and the prompt's rim once the title waits.
source "$E2E_LIB"

make_lesson_folder
cat >script <<'EOF_SCRIPT'
wait pause
snapshot flask.pixels
wait pause
snapshot monogram.pixels
wait input
snapshot title.pixels
type " "
wait input
type " "
wait input
type " "
wait input
type "G"
wait end
EOF_SCRIPT
run_headless script
expect_status 0

python3 - flask.pixels monogram.pixels title.pixels <<'EOF_CHECK' || fail "title screen pixels"
import sys

flask, monogram, title = ([row.strip() for row in open(name)] for name in sys.argv[1:4])
failures = []

def colour(screen, x, y):
    return int(screen[y][x])

def expect(label, holds):
    if not holds:
        failures.append(label)

def expect_colour(label, screen, x, y, want):
    got = colour(screen, x, y)
    expect(f"{label}: ({x}, {y}) has colour {got}, not {want}", got == want)

# The flask once its strokes are drawn, before the monogram.
for label, x, y, want in [
    ("diagonal from the top edge overwrites it", 30, 20, 1),
    ("diagonal from the left side overwrites it", 20, 30, 1),
    ("diagonal ends on the foot of the right side", 60, 60, 1),
    ("line tie rule sets (32, 22)", 32, 22, 1),
    ("line tie rule sets (35, 26)", 35, 26, 1),
    ("line tie rule sets (59, 58)", 59, 58, 1),
    ("line tie rule leaves (31, 22)", 31, 22, 0),
    ("line tie rule leaves (34, 26)", 34, 26, 0),
    ("line tie rule leaves (58, 58)", 58, 58, 0),
    ("upper band includes (47, 24)", 47, 24, 2),
    ("lower band includes (23, 50)", 23, 50, 2),
    ("lower band leaves (22, 50)", 22, 50, 0),
    ("arc starts just below the left side", 20, 61, 3),
]:
    expect_colour(label, flask, x, y, want)

white = [(x, y) for y in range(200) for x in range(320) if colour(flask, x, y) == 3]
on_outline = lambda x, y: x in (20, 60) or y == 20
expect("the arc sets no pixel above y = 60", all(y >= 60 or on_outline(x, y) for x, y in white))
expect("the outline stays inside x 20..60, y 20..77",
       all(20 <= x <= 60 and 20 <= y <= 77 for x, y in white))
expect("the arc reaches down to y = 77", max(y for _, y in white) == 77)

# The monogram: every pixel it changes is colour 1, inside one of the letters' boxes.
boxes = [(26, 33, 22, 43), (40, 47, 39, 54), (50, 54, 57, 63)]
changed = [(x, y) for y in range(128) for x in range(320) if flask[y][x] != monogram[y][x]]
inside = lambda x, y, box: box[0] <= x <= box[1] and box[2] <= y <= box[3]
for x, y in changed:
    expect_colour("monogram pixel", monogram, x, y, 1)
    expect(f"monogram pixel ({x}, {y}) lies in a letter's box", any(inside(x, y, b) for b in boxes))
for box in boxes:
    expect(f"a letter is drawn in box {box}", any(inside(x, y, box) for x, y in changed))

# The prompt: its cells in colours 0 and 3, a colour-2 rim around them, nothing beyond.
for y in range(160, 184):
    for x in range(214, 320):
        in_box = 220 <= x <= 315 and 165 <= y <= 178
        in_cells = 224 <= x <= 311 and 168 <= y <= 175
        if in_cells:
            got = colour(title, x, y)
            expect(f"prompt cell pixel ({x}, {y}) is colour 0 or 3, not {got}", got in (0, 3))
        elif in_box:
            expect_colour("rim pixel", title, x, y, 2)
        else:
            expect_colour("pixel beside the box", title, x, y, 0)

for failure in failures:
    print("not so:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF_CHECK
