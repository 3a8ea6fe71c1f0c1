# Ctrl+Z, and SIGTSTP, SIGTTIN or SIGTTOU sent from outside, stop the run with
# the terminal put back for the shell, the program stopped with it; fg brings
# the lesson screen back, drawn again, and the run goes on to its end.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"

# An interactive shell with job control, where the stopped console becomes a job.
# The run is a script of its own, so the whole job stops with the console. The
# key echo is the program: the launcher's pauses would only slow the test.
use_key_echo
cat >run.sh <<EOF_RUN
stty -g >stty.before
"$CONSOLE" --terminal $tmux_program 2>console.err
echo \$? >status
EOF_RUN
trap 'tmux_run kill-server 2>/dev/null || true' EXIT
tmux_run new-session -d -x 80 -y 25 -s lesson "env PS1='$ ' bash --norc --noprofile -i"
press -l "bash ./run.sh"
press Enter

# process_state PID: one letter, T where it is stopped.
process_state() {
  awk '{print $3}' "/proc/$1/stat"
}

# expect_stopped CONSOLE PROGRAM: the shell holds the run as a stopped job, in
# the terminal's own modes, with the screen and cursor as they were.
expect_stopped() {
  wait_for "Stopped"
  [ "$(process_state "$1")" == T ] || fail "the console is not stopped"
  [ "$(process_state "$2")" == T ] || fail "the program is not stopped"
  [ "$(tmux_run display-message -p -t lesson '#{alternate_on}')" == 0 ] ||
    fail "the alternate screen is still on"
  [ "$(tmux_run display-message -p -t lesson '#{cursor_flag}')" == 1 ] ||
    fail "the cursor is still hidden"
  rm -f stty.stopped
  press -l "stty -g >stty.stopped"
  press Enter
  wait_for_file stty.stopped
  [ "$(cat stty.stopped)" == "$(cat stty.before)" ] ||
    fail "terminal modes changed: $(cat stty.before) became $(cat stty.stopped)"
}

# expect_going_on PROGRAM TEXT: after fg, the lesson screen shows TEXT again.
expect_going_on() {
  tmux_run send-keys -t lesson -l "clear; fg"
  press Enter
  wait_for "$2"
  [ "$(tmux_run display-message -p -t lesson '#{alternate_on}')" == 1 ] ||
    fail "the lesson screen did not come back"
  [ "$(process_state "$1")" != T ] || fail "the program is still stopped"
}

wait_for "Keys:"
script=$(child_of "$(tmux_run display-message -p -t lesson '#{pane_pid}')" bash)
console=$(child_of "$script" console)
program=$(child_of "$console")
press a
printf a >keys.want
wait_for_keys keys.want

press C-z
expect_stopped "$console" "$program"
expect_going_on "$program" "Keys:"

for signal in TSTP TTIN TTOU; do
  kill -"$signal" "$console"
  expect_stopped "$console" "$program"
  expect_going_on "$program" "Keys:"
done

# The run goes on where it was: the program takes its keys and the run ends well.
press b Enter
printf 'ab\r' >keys.want
wait_for_keys keys.want
wait_for_file status
[ "$(cat status)" == 0 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
[ "$(tmux_run display-message -p -t lesson '#{alternate_on}')" == 0 ] ||
  fail "the alternate screen is still on"
