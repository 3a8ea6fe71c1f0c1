# The desktop window on a virtual X server. The launcher's screens in the window
# match the headless console's to the pixel, in the four exact colours, 4:3 with
# rows of equal height and black around, also after a resize; keys from the
# keyboard, accented letters and control keys among them, reach the program once
# each; Alt+Enter without a window manager shows the whole picture on the
# whole screen; closing the window or Alt+F4 ends the run with status 0.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/xvfb.sh"

for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# Window pictures and the X requests that xdotool does not make.
cat >x11.py <<'EOF_PYTHON'
import ctypes, re, subprocess, sys

PALETTE = [(0x00, 0x00, 0x00), (0x55, 0xFF, 0xFF), (0xFF, 0x55, 0x55), (0xFF, 0xFF, 0xFF)]

def window_picture(window):
    try:
        ppm = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"],
                             capture_output=True, timeout=20).stdout
    except subprocess.TimeoutExpired:
        return 0, 0, b""
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    if not header:
        return 0, 0, b""
    return int(header[1]), int(header[2]), ppm[header.end():]

# check WINDOW X Y WIDTH HEIGHT PIXELS_FILE [ROWS]: the window shows the picture
# (or its top ROWS rows) in the rectangle, every window row of a picture row
# alike, and black all around.
def check(window, x, y, width, height, pixels_file, compared=200):
    want = [line.strip() for line in open(pixels_file)]
    w, h, data = window_picture(window)
    if len(data) < w * h * 3 or height % 200 != 0:
        return "no picture of the window"
    rows = height // 200
    at = lambda px, py: tuple(data[(py * w + px) * 3:(py * w + px) * 3 + 3])
    for wy in range(h):
        inside = y <= wy < y + height
        if inside and (wy - y) // rows >= compared:
            continue
        for px in range(320):
            wx = x + ((2 * px + 1) * width) // 640
            expected = PALETTE[int(want[(wy - y) // rows][px])] if inside else PALETTE[0]
            if at(wx, wy) != expected:
                return "window pixel (%d, %d) is %s, expected %s" % (wx, wy, at(wx, wy), expected)
        for wx in list(range(0, x)) + list(range(x + width, w)):
            if at(wx, wy) != PALETTE[0]:
                return "window pixel (%d, %d) beside the picture is %s" % (wx, wy, at(wx, wy))
    colours = set(zip(data[0::3], data[1::3], data[2::3]))
    if not colours <= set(PALETTE):
        return "colours beyond the four: %s" % sorted(colours - set(PALETTE))
    return None

def x11():
    lib = ctypes.cdll.LoadLibrary("libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XStringToKeysym.restype = ctypes.c_ulong
    lib.XStringToKeysym.argtypes = [ctypes.c_char_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    lib.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_int)]
    lib.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = lib.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    return lib, display

# bind KEYSYM...: puts each keysym, small and capital, on an unused key, so that
# xdotool types it as a plain key instead of remapping a key for each press.
def bind(names):
    lib, display = x11()
    first, count, per = 8, 248, ctypes.c_int()
    keymap = lib.XGetKeyboardMapping(display, first, count, ctypes.byref(per))
    unused = [first + i for i in range(1, count)
              if all(keymap[i * per.value + j] == 0 for j in range(per.value))]
    for keycode, name in zip(unused, names):
        syms = (ctypes.c_ulong * 2)(lib.XStringToKeysym(name.encode()),
                                    lib.XStringToKeysym(name.capitalize().encode()))
        lib.XChangeKeyboardMapping(display, keycode, 2, syms, 1)
    lib.XSync(display, 0)

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]

# close WINDOW: what a window manager sends when the close button is clicked.
def close(window):
    lib, display = x11()
    event = ClientMessage(type=33, window=int(window),
                          message_type=lib.XInternAtom(display, b"WM_PROTOCOLS", 0), format=32)
    event.data[0] = lib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    lib.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    lib.XSync(display, 0)

command, arguments = sys.argv[1], sys.argv[2:]
if command == "check":
    problem = check(arguments[0], *map(int, arguments[1:5]), arguments[5], *map(int, arguments[6:]))
    if problem:
        sys.exit(problem)
elif command == "bind":
    bind(arguments)
elif command == "close":
    close(arguments[0])
EOF_PYTHON

# Where the picture belongs in the window: X Y WIDTH HEIGHT. The window opens
# at 960 x 720 on the 1280 x 1024 screen, where the picture is 800 x 600, three
# window rows to a picture row.
placement="80 60 800 600"

# await_picture PIXELS_FILE [ROWS]: the window shows that picture (or its top ROWS
# rows) at $placement within a while.
await_picture() {
  local problem
  for _ in $(seq 100); do
    kill -0 "$console_pid" 2>/dev/null || fail "the run ended early; stderr: $(cat console.err)"
    # shellcheck disable=SC2086
    problem=$(python3 ../x11.py check "$window" $placement "$@" 2>&1) && return 0
    sleep 0.2
  done
  fail "the window does not show $1: $problem"
}

# The name's keys, first as the headless script types them, then from the keyboard:
# ë, Up, Ctrl+B, Alt+Q, ü, Backspace and Left (both rub out), F1, é. In the window
# Alt+Enter twice, to full screen and back, comes between them and types nothing.
mkdir headless && cd headless
make_lesson_folder TELSIR.KVX
{
  snapshots_to_name
  name_keys
  cat <<'EOF_SCRIPT'
wait input
snapshot typed.pixels
type "\r"
EOF_SCRIPT
  module_end module.pixels
} | run_walk 0
cd ..

# The launcher's screens and the keys from the keyboard.
walk_and_type() {
  python3 ../x11.py bind ediaeresis udiaeresis eacute
  start_window
  for screen in title intro1 intro2; do
    await_picture "../headless/$screen.pixels"
    xdotool key space
  done
  await_picture ../headless/menu.pixels
  xdotool key b
  await_picture ../headless/name.pixels
  xdotool type 'Zoë'
  xdotool key Up ctrl+b alt+q alt+Return alt+Return
  xdotool type 'Müllerx'
  xdotool key BackSpace Left F1
  xdotool type 'é'
  await_picture ../headless/typed.pixels
  xdotool key Return
  # The module's first row names it; the record it shows next holds the time of day.
  await_picture ../headless/module.pixels 8
  printf '"ZO\x89\x00\x02\x00M\x9aLLE\x00\x90",' >name.want
  cmp -n "$(stat -c %s name.want)" name.want HAVRISK.DAT || fail "the record's name field differs"
  cmp -n "$(stat -c %s name.want)" name.want ../headless/HAVRISK.DAT ||
    fail "the headless record's name field differs"
  xdotool key space
  await_end
  expect_status 0
}

# The window's place and size on the screen: X Y WIDTH HEIGHT.
geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# A larger window shows the picture as large as whole rows allow, 1067 x 800
# with four rows to a picture row, in the middle. Alt+Enter with no window
# manager: the window itself covers the 1280 x 1024 screen, and the whole
# picture fits in it; again, and it is back as it was. Then the window is
# closed as its close button does.
resize_and_close() {
  start_window
  await_picture ../headless/title.pixels
  xdotool windowsize "$window" 1100 850
  placement="16 25 1067 800"
  await_picture ../headless/title.pixels

  local before
  before=$(geometry)
  xdotool key alt+Return
  placement="106 112 1067 800"
  await_picture ../headless/title.pixels
  [ "$(geometry)" == "0 0 1280 1024" ] || fail "full screen is $(geometry), not the screen"
  xdotool key alt+Return
  placement="16 25 1067 800"
  await_picture ../headless/title.pixels
  [ "$(geometry)" == "$before" ] || fail "back from full screen at $(geometry), not $before"

  python3 ../x11.py close "$window"
  await_end
  expect_status 0
  [ ! -s console.err ] || fail "closing by the close button printed: $(cat console.err)"
}

# Alt+F4, as the close button, ends the run with status 0 and no message.
alt_f4() {
  start_window
  await_picture ../headless/title.pixels
  xdotool key alt+F4
  await_end
  expect_status 0
  [ ! -s console.err ] || fail "closing by Alt+F4 printed: $(cat console.err)"
}

# Each part runs on a virtual X server of its own, in a folder of its own, all
# at once, to keep the test short: most of it is the launcher's own pauses.
window_part() {
  make_lesson_folder TELSIR.KVX
  start_xvfb
  "$1"
}
for part in walk_and_type resize_and_close alt_f4; do
  start_part "$part" window_part "$part"
done
await_parts "some parts of the window test failed"
