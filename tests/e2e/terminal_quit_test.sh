# The way out of a terminal run: Ctrl+C pressed once reaches the program as
# code 3; pressed twice within a second it ends the run with status 130, the
# terminal restored, even behind a long paste the program has not yet taken.
# A terminal too small for the screen says so too, in lines that fit it.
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

# A program stopped by a signal takes none of a paste: the quit gesture typed
# after it must still end the run.
tmux_run kill-server
rm -f status stty.after
start_in_tmux 80 25
wait_for "Keys:"
kill -STOP "$(child_of "$(child_of "$(cat shell.pid)" console)" key-echo)"
python3 -c 'import sys; sys.stdout.write("x" * 300000)' >paste.txt
tmux_run load-buffer paste.txt
tmux_run paste-buffer -r -t lesson
press C-c C-c
# The console reads the whole paste first, which takes a while on a busy machine.
expect_terminal_restored 90
[ "$(cat status)" == 130 ] || fail "after a paste: exit status $(cat status); stderr: $(cat console.err)"

tmux_run kill-server
rm -f status stty.after keys.txt
# The notice is wrapped to a narrow terminal, the size it needs kept whole.
start_in_tmux 24 10
wait_for "Please enlarge the" "terminal to 40 x 25." "Ctrl+C twice ends the" "run."
# Each press is waited for until the program has it, so a busy machine cannot
# bring two presses closer together than they were sent.
press C-c
printf '\003' >keys.want
wait_for_keys keys.want
sleep 1.2
press C-c
printf '\003\003' >keys.want
wait_for_keys keys.want
[ ! -e status ] || fail "two presses more than a second apart ended the run"
press C-c C-c
expect_terminal_restored
[ "$(cat status)" == 130 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
