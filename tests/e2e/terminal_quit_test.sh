# The way out of a terminal run: Ctrl+C pressed once reaches the program as
# code 3; pressed twice within a second it ends the run with status 130, the
# terminal restored. A terminal too small for the screen says so too.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"

use_key_echo
start_in_tmux 80 25
wait_for "Keys:"
press C-c
printf '\003' >keys.want
wait_for_keys keys.want
press C-c C-c
expect_terminal_restored
[ "$(cat status)" == 130 ] || fail "exit status $(cat status); stderr: $(cat console.err)"

tmux_run kill-server
rm -f status stty.after
start_in_tmux 30 10
wait_for "Please enlarge the terminal to" "Ctrl+C twice ends the run."
press C-c
sleep 1.5
press C-c
sleep 0.5
[ ! -e status ] || fail "two presses more than a second apart ended the run"
press C-c
expect_terminal_restored
[ "$(cat status)" == 130 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
