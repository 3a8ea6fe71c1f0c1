# A lesson whose module file is missing, in a window: the last screen stays
# with the report on it and the console's own line at the bottom, until a key
# closes the run, or until the window is closed (Alt+F4).
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/xvfb.sh"
start_xvfb
make_lesson_folder

# In the opening 960 x 720 window the picture is 800 x 600 at (80, 60), so the
# console's line stands in the black below it.
white_below='any(at(x, y) == (255, 255, 255) for y in range(660, 720) for x in range(0, 960, 2))'
# The light red box of "Press S-Bar" at (222, 166) of the picture.
prompt='at(635, 558) == (255, 85, 85)'
to_the_failure() {
  start_window
  local page
  for page in title intro1 intro2; do
    await_window "the prompt on the $page" "$prompt"
    xdotool key space
    await_window "the page after the $page" "not ($prompt)"
  done
  # The menu and the name prompt draw at once, then take what waits on the keyboard.
  sleep 1
  xdotool key c
  sleep 1
  xdotool type johnsmith
  xdotool key Return
  await_window "the console's line" "$white_below"
}

to_the_failure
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
