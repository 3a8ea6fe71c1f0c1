# The headless console's public interface: options, script errors, exit
# statuses and the three snapshot formats.
source "$E2E_LIB"
make_lesson_folder "${ALL_MODULES[@]}"

# expect_console_status STATUS MESSAGE [console arguments...]: runs the console
# with those arguments, checks the status and that stderr holds MESSAGE.
expect_console_status() {
  local expected=$1 message=$2
  shift 2
  status=0
  "$CONSOLE" "$@" >console.out 2>console.err || status=$?
  expect_status "$expected"
  grep -qF -- "$message" console.err || fail "stderr lacks '$message': $(cat console.err)"
}

printf 'wait input\n\nkey Hyper\n' >bad.script
expect_console_status 2 "script line 3" --headless --script bad.script ./launcher
expect_console_status 2 "unknown option" --headless --frobnicate ./launcher
expect_console_status 2 "--date" --headless --date 1988-02-30 ./launcher
expect_console_status 2 "cannot read the script" --headless --script missing.script ./launcher
# A script must be a regular file of at most 1 MiB: a folder, a device, a pipe
# without a writer or a huge file is refused at once.
mkdir folder.script
mkfifo fifo.script
head -c 1048577 /dev/zero | tr '\0' '#' >huge.script
for script in folder.script /dev/zero fifo.script huge.script; do
  expect_console_status 2 "cannot read the script $script" --headless --timeout 5 --script "$script" ./launcher
done
expect_console_status 2 "--timeout" --headless --timeout 9223372036 ./launcher
expect_console_status 2 "--idle-minutes" --web 127.0.0.1:0 --idle-minutes 200000000 ./launcher
expect_console_status 2 "cannot go together" --window --terminal ./launcher

# A usage error is one line and where to look for help.
[ "$(cat console.err)" == "console: --window and --terminal cannot go together
Try 'console --help'" ] || fail "usage error: $(cat console.err)"
"$CONSOLE" -h | grep -q "^usage: console" || fail "-h shows no help"

# As in shells: 127 for a program not found, also on a path through a file,
# 126 for one that cannot run; the same where the web server is to start it.
printf '#!/bin/sh\n' >not-executable
# shellcheck disable=SC2086
for backend in --headless "--web 127.0.0.1:0"; do
  expect_console_status 127 "cannot run" $backend ./no-such-program
  expect_console_status 127 "cannot run" $backend ./not-executable/program
  expect_console_status 126 "cannot run" $backend ./not-executable
done

# The script ends while the program waits for a key.
printf 'wait input\n' >short.script
expect_console_status 3 "script ran out" --headless --script short.script ./launcher

# A program that never asks anything of the console runs into the timeout.
printf '#!/bin/sh\nsleep 30\n' >sleeper
chmod +x sleeper
expect_console_status 124 "timed out" --headless --timeout 1 ./sleeper

# The program's own status becomes the console's.
printf '#!/bin/sh\nexit 7\n' >seven
chmod +x seven
status=0
"$CONSOLE" --headless ./seven || status=$?
expect_status 7

# Snapshots of the title screen in the three formats.
cat >snap.script <<'EOF_SCRIPT'
wait input
snapshot title.pixels
snapshot title.text
snapshot title.png
type "@"   # not the space bar: the title stays
wait input
snapshot again.pixels
EOF_SCRIPT
status=0
"$CONSOLE" --headless --script snap.script ./launcher >/dev/null 2>&1 || status=$?
expect_status 3
python3 - <<'EOF_PY' || fail "snapshot formats"
import struct, zlib
pixels = open("title.pixels").read().split("\n")
assert pixels[-1] == "" and len(pixels) == 201, len(pixels)
assert all(len(row) == 320 and set(row) <= set("0123") for row in pixels[:200])
assert pixels[20][20] == "3" and pixels[20][30] == "1", "flask corner and first diagonal"
text = open("title.text", encoding="utf-8").read().split("\n")
assert len(text) == 26 and all(len(row) == 40 for row in text[:25])
assert text[4][9:33] == "Series: Korvalindemaxion", text[4]
assert text[16].rstrip() == "Tessavon" and text[21][28:39] == "Press S-Bar"
assert "\ufffd" in text[2], "the flask's cells are no glyph"
png = open("title.png", "rb").read()
assert png[:8] == b"\x89PNG\r\n\x1a\n"
width, height, depth, colour = struct.unpack(">IIBB", png[16:26])
assert (width, height, colour) == (320, 200, 3), (width, height, colour)
assert open("again.pixels").read() == open("title.pixels").read()
EOF_PY

# Every run repeats itself to the pixel.
"$CONSOLE" --headless --script snap.script ./launcher >/dev/null 2>&1 || true
cp title.pixels first.pixels
"$CONSOLE" --headless --script snap.script ./launcher >/dev/null 2>&1 || true
expect_same title.pixels first.pixels

# A program that never talks to the console dies with it, even when the console is killed outright.
printf '#!/bin/sh\necho $$ >lonely.pid\nexec sleep 1000\n' >lonely
chmod +x lonely
"$CONSOLE" --headless ./lonely &
console=$!
for _ in $(seq 50); do [ -s lonely.pid ] && break; sleep 0.1; done
[ -s lonely.pid ] || fail "the program never started"
kill -KILL "$console"
wait "$console" 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$(cat lonely.pid)" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$(cat lonely.pid)" 2>/dev/null; then
  kill -KILL "$(cat lonely.pid)"
  fail "the program outlived its console"
fi

# A console that dies of a fatal signal ends the program's whole process group
# first, then dies of that signal itself.
printf '#!/bin/sh\nsleep 1000 &\necho $! >background.pid\necho $$ >family.pid\nexec sleep 1000\n' >family
chmod +x family
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0" "$CONSOLE" --headless ./family 2>/dev/null &
console=$!
for _ in $(seq 50); do [ -s family.pid ] && break; sleep 0.1; done
[ -s family.pid ] || fail "the program never started"
kill -SEGV "$console"
status=0
wait "$console" 2>/dev/null || status=$?
expect_status 139
for pid in $(cat family.pid background.pid); do
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$(cat family.pid)" "$(cat background.pid)" 2>/dev/null
    fail "a process of the program outlived its console's crash"
  fi
done

# The program starts with SIGPIPE at its default action, though the console ignores it.
printf '#!/bin/sh\nexec sed -n "s/^SigIgn:\\t//p" /proc/self/status\n' >ignored
chmod +x ignored
"$CONSOLE" --headless ./ignored >ignored.out 2>console.err || fail "the run failed: $(cat console.err)"
mask=$(cat ignored.out)
[ -n "$mask" ] || fail "the program did not say which signals it ignores"
(((0x$mask >> 12 & 1) == 0)) || fail "the program starts with SIGPIPE ignored (SigIgn $mask)"
