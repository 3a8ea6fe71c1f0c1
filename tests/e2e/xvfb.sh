# Helpers for the window end-to-end tests, sourced after lib.sh: a virtual X
# server of 1280 x 1024 on a display number of its own choosing, and pictures
# of the window.

# start_xvfb: starts the server and exports its DISPLAY; the test's exit stops it.
start_xvfb() {
  exec 3>display.number
  # A key that xdotool presses on a loaded machine may be held long enough to
  # repeat: keys repeat only after a minute.
  Xvfb -displayfd 3 -nolisten tcp -noreset -ardelay 60000 -screen 0 1280x1024x24 >xvfb.log 2>&1 &
  xvfb=$!
  exec 3>&-
  trap 'kill $console_pid "$xvfb" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    grep -q '^[0-9]' display.number && break
    sleep 0.1
  done
  grep -q '^[0-9]' display.number || fail "the X server did not start: $(cat xvfb.log)"
  unset WAYLAND_DISPLAY
  DISPLAY=":$(head -1 display.number)"
  export DISPLAY
}

console_pid=

# start_window [console options...]: runs $window_program (./launcher unless
# set) in a window; sets $console_pid and $window. The run's own deadline is
# for a run that hangs: a walk through the launcher's pauses takes 15 s alone,
# and more than a minute beside the browser tests of a full parallel run.
start_window() {
  # shellcheck disable=SC2086
  "$CONSOLE" --window --timeout 180 "$@" ${window_program:-./launcher} >console.out 2>console.err &
  console_pid=$!
  window=$(timeout 20 xdotool search --sync --name '^Lessons$' | head -1) ||
    fail "no window appeared; stderr: $(cat console.err)"
}

# await_end: the run ends within a while; sets $status.
await_end() {
  for _ in $(seq 200); do
    kill -0 "$console_pid" 2>/dev/null || break
    sleep 0.1
  done
  status=0
  wait "$console_pid" || status=$?
}

# window_query WINDOW PYTHON_EXPRESSION: true when the expression holds for the
# window's picture, with w, h and at(x, y) -> (r, g, b) at hand.
window_query() {
  python3 - "$1" "$2" <<'EOF_PYTHON'
import re, subprocess, sys
try:
    ppm = subprocess.run(["import", "-window", sys.argv[1], "-depth", "8", "ppm:-"],
                         capture_output=True, timeout=20).stdout
except subprocess.TimeoutExpired:
    sys.exit(1)
header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
if not header:
    sys.exit(1)
w, h, data = int(header[1]), int(header[2]), ppm[header.end():]
at = lambda x, y: tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3])
sys.exit(0 if eval(sys.argv[2]) else 1)
EOF_PYTHON
}

# await_window WHAT PYTHON_EXPRESSION: until window_query holds, for at most 20 seconds.
await_window() {
  for _ in $(seq 100); do
    kill -0 "$console_pid" 2>/dev/null || fail "the run ended early; stderr: $(cat console.err)"
    window_query "$window" "$2" && return 0
    sleep 0.2
  done
  fail "the window never showed $1"
}
