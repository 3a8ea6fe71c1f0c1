# Where no display can show the lessons, the console says so in one line and
# never waits: no terminal and no graphical display, a DISPLAY that names no
# server, SDL drivers that draw nowhere. Without a choice, a wrong DISPLAY
# falls back to the terminal at once.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"
make_lesson_folder

# expect_one_line STATUS TEXT COMMAND...: the command ends within a second with
# STATUS, and stderr is one line holding TEXT. It takes some 20 ms; the bound
# leaves room for a loaded machine and the sanitizers.
expect_one_line() {
  local expected=$1 text=$2 started
  shift 2
  started=$(date +%s%N)
  status=0
  timeout 10 "$@" </dev/null >console.out 2>console.err || status=$?
  local took=$((($(date +%s%N) - started) / 1000000))
  expect_status "$expected"
  [ "$took" -lt 3000 ] || fail "$* took $took ms"
  [ "$(wc -l <console.err)" -eq 1 ] && grep -qF -- "$text" console.err ||
    fail "$*: stderr is not one line with '$text': $(cat console.err)"
}

expect_one_line 1 "there is no terminal and no graphical display to show the lessons on" \
  env -u DISPLAY -u WAYLAND_DISPLAY "$CONSOLE" ./launcher
grep -qF "console --terminal" console.err && grep -qF -- "--headless" console.err ||
  fail "no way out suggested: $(cat console.err)"
# Started by the lessons command, the way out is in its words.
mkdir shared
for name in "${ALL_MODULES[@]}"; do cp "$DEMO_MODULE" "shared/$name"; done
expect_one_line 1 "there is no terminal and no graphical display to show the lessons on" \
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$PWD/home" "$LESSONS" --shared shared
grep -qF "start 'lessons' in a terminal" console.err && ! grep -qF "console --" console.err ||
  fail "the way out is not in the lessons command's words: $(cat console.err)"
expect_one_line 1 "cannot open the graphical display :97" \
  env -u WAYLAND_DISPLAY DISPLAY=:97 "$CONSOLE" --window ./launcher
for driver in dummy offscreen; do
  expect_one_line 1 "only SDL's \"$driver\" video driver started" \
    env -u WAYLAND_DISPLAY DISPLAY=:97 SDL_VIDEODRIVER=$driver "$CONSOLE" --window ./launcher
done

# The default with a DISPLAY that names no server: the terminal, within a second.
export DISPLAY=:97
unset WAYLAND_DISPLAY
start_in_tmux 80 25 ""
started=$(date +%s%N)
until [ "$(tmux_run display-message -p -t lesson '#{alternate_on}')" == 1 ]; do
  [ $(($(date +%s%N) - started)) -lt 1000000000 ] ||
    fail "the terminal did not take over within a second: $(screen_text)"
  sleep 0.02
done
echo "the terminal took over after $((($(date +%s%N) - started) / 1000000)) ms"
wait_for "Tessavon"
kill -TERM "$(pgrep -P "$(cat shell.pid)" -x console)"
expect_terminal_restored
grep -qF "cannot open the graphical display :97" console.err ||
  fail "the fallback did not say why: $(cat console.err)"
