# A program that hands over to a lesson file missing from the folder, in a
# window: the last screen stays with the report on it and the console's own
# line at the bottom, until a key closes the run, or until the window is
# closed (Alt+F4).
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/xvfb.sh"
start_xvfb
# The key echo (tests/key_echo.cpp) hands over at Enter.
cp "$KEY_ECHO" ./key-echo
window_program="./key-echo MABRUNE.KVX"

# In the opening 960 x 720 window the picture is 800 x 600 at (80, 60), so the
# console's line stands in the black below it.
white_below='any(at(x, y) == (255, 255, 255) for y in range(660, 720) for x in range(0, 960, 2))'
# The key echo's "Keys:" in the picture's top text row, 40 of its pixels wide.
keys_shown='any(at(x, y) == (255, 255, 255) for y in range(60, 84) for x in range(80, 180))'
to_the_failure() {
  start_window
  await_window "the key echo's text" "$keys_shown"
  xdotool key Return
  await_window "the console's line" "$white_below"
}

# The console's line is drawn as the program's text is, a font pixel as tall as
# one of the picture's (3 window pixels at 800 x 600): every upright run of lit
# pixels in the band is a whole number of them.
white='(255, 255, 255)'
same_size="any(at(x, 700) == $white for x in range(960)) and all(next(k for k in range(1, 60)
  if y + k == 720 or at(x, y + k) != $white) % 3 == 0 for x in range(960) for y in range(661, 720)
  if at(x, y) == $white and at(x, y - 1) != $white)"

to_the_failure
window_query "$window" "$same_size" || fail "the console's line is drawn smaller than the picture's text"
sleep 0.5
kill -0 "$console_pid" || fail "the run ended without a key"
xdotool key space
await_end
expect_status 53
[ "$(tail -1 console.err)" == "The lesson file MABRUNE.KVX is missing from this folder." ] ||
  fail "no sentence after the report: $(cat console.err)"

to_the_failure
xdotool key alt+F4
await_end
expect_status 53
