# Helpers for the terminal end-to-end tests, sourced after lib.sh: the launcher
# runs under the terminal console in a detached tmux session of its own, driven
# with send-keys and read back with capture-pane.

tmux_run() {
  env -u TMUX tmux -S "$PWD/tmux.socket" -f /dev/null "$@"
}

# start_in_tmux COLUMNS ROWS [CONSOLE_OPTIONS...]: runs $tmux_program (./launcher
# unless set) under the console with those options (else --terminal) in a new
# session of that size.
# The pane's shell notes the terminal's modes before and after, the console's
# exit status, and its own process id, then stays open. Where $pane_bytes names
# a file, every byte the pane's programs write goes to it, from the first.
start_in_tmux() {
  local options=--terminal hold=
  [ $# -lt 3 ] || options="${*:3}"
  [ -z "${pane_bytes:-}" ] || hold='until [ -e pane.recording ]; do sleep 0.01; done'
  cat >run.sh <<EOF_RUN
$hold
echo \$\$ >shell.pid
stty -g >stty.before
"$CONSOLE" $options ${tmux_program:-./launcher} 2>console.err
echo \$? >status
stty -g >stty.after
exec sleep 600
EOF_RUN
  trap 'tmux_run kill-server 2>/dev/null || true' EXIT
  tmux_run new-session -d -x "$1" -y "$2" -s lesson "bash ./run.sh"
  if [ -n "${pane_bytes:-}" ]; then
    tmux_run pipe-pane -t lesson "cat >$(printf %q "$PWD/$pane_bytes")"
    touch pane.recording
  fi
}

screen_text() {
  tmux_run capture-pane -p -t lesson
}

# wait_for TEXT...: until the pane shows every TEXT at once, for at most 20 seconds.
wait_for() {
  local deadline=$((SECONDS + 20)) screen text missing
  while :; do
    screen=$(screen_text)
    missing=
    for text in "$@"; do
      grep -qF -- "$text" <<<"$screen" || missing=$text
    done
    [ -z "$missing" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || fail "the pane never showed '$missing'; it shows:
$screen"
    sleep 0.1
  done
}

# wait_for_file FILE [SECONDS]: until the pane's shell writes FILE, for at most
# SECONDS (20 unless given).
wait_for_file() {
  local deadline=$((SECONDS + ${2:-20}))
  until [ -s "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$1 never appeared; the pane shows:
$(screen_text)"
    sleep 0.1
  done
}

# child_of PID [NAME]: the process id of PID's child (of that name), once it
# has one (at most 20 seconds).
child_of() {
  local deadline=$((SECONDS + 20)) child
  until child=$(pgrep -P "$1" ${2:+-x "$2"}); do
    [ "$SECONDS" -lt "$deadline" ] || fail "process $1 never started a child"
    sleep 0.05
  done
  echo "$child"
}

press() {
  tmux_run send-keys -t lesson "$@"
}

# use_key_echo [NEXT]: the runs start the key echo (tests/key_echo.cpp) instead
# of the launcher, which hands over to NEXT at Enter, or ends where none is given.
use_key_echo() {
  cp "$KEY_ECHO" ./key-echo
  tmux_program="./key-echo ${1:-}"
}

# wait_for_keys FILE: until the key echo has taken the keys FILE holds, in order,
# and no others, for at most 20 seconds.
wait_for_keys() {
  local deadline=$((SECONDS + 20))
  until cmp -s keys.txt "$1"; do
    [ "$SECONDS" -lt "$deadline" ] ||
      fail "the program took $(od -c keys.txt | head -5), expected $(od -c "$1" | head -5)"
    sleep 0.1
  done
}

# From the title screen through both introduction pages to the menu.
walk_to_menu() {
  wait_for "Press S-Bar" "Tessavon"
  press Space
  wait_for "Press S-Bar" "disturbed."
  press Space
  wait_for "Press S-Bar" "acquisition"
  press Space
  wait_for "Your choice? (A-G)"
}

# expect_terminal_restored [SECONDS]: once the run has ended (within SECONDS, 20
# unless given), the modes read the same as before it, the alternate screen is
# left and the cursor shows.
expect_terminal_restored() {
  wait_for_file status "${1:-20}"
  wait_for_file stty.after
  [ "$(cat stty.after)" == "$(cat stty.before)" ] ||
    fail "terminal modes changed: $(cat stty.before) became $(cat stty.after)"
  [ "$(tmux_run display-message -p -t lesson '#{alternate_on}')" == 0 ] ||
    fail "the alternate screen is still on"
  [ "$(tmux_run display-message -p -t lesson '#{cursor_flag}')" == 1 ] ||
    fail "the cursor is still hidden"
}
