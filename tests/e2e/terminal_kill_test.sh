# A program killed outright at the title screen still leaves the terminal as it was found.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"

make_lesson_folder
start_in_tmux 80 25
wait_for "Press S-Bar"
wait_for_file shell.pid
console=$(pgrep -P "$(cat shell.pid)")
program=$(pgrep -P "$console")
[ "$(ps -o comm= -p "$program")" == launcher ] || fail "the console's child is not the launcher"
kill -KILL "$program"
expect_terminal_restored
[ "$(cat status)" != 0 ] || fail "a killed program ended the run with status 0"
