# Kills of the program or the console at points spread over the run: each
# leaves the terminal as it was found, and no process of the run behind. And
# runs that once broke: with closed standard streams, with key sequences that
# crashed the key decoder, and with a program that writes a lot. The points of
# the launcher's own screen and pause come first; the later ones, where a
# program waits for keys, takes them and hands over, are the key echo's, which
# gets there without the launcher's pauses.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"

# reach POINT: drives the run in the pane to that point.
reach() {
  case $1 in
    drawing) # the alternate screen is on: the probe and the first picture
      local deadline=$((SECONDS + 20))
      until [ "$(tmux_run display-message -p -t lesson '#{alternate_on}')" == 1 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the alternate screen never came on"
        sleep 0.02
      done ;;
    title) wait_for "Press S-Bar" "Tessavon" ;;
    pause) # inside the first pause of the first introduction page, after its first paragraph
      wait_for "Press S-Bar" "Tessavon"
      press Space
      wait_for "of the body water and electrolytes." ;;
    keys) wait_for "Keys:" ;; # the key echo waits for a key
    typing) # the key echo has taken keys
      wait_for "Keys:"
      press -l JOHNSMITH
      printf JOHNSMITH >keys.want
      wait_for_keys keys.want ;;
    hand-over) # the key echo writes its file and replaces itself by the module
      reach typing
      press Enter ;;
    module)
      reach hand-over
      wait_for "ORVANDE.KVX" ;;
  esac
}

# start_at POINT: starts the run that gets to POINT, the launcher's or the key echo's.
start_at() {
  case $1 in
    drawing | title | pause) ;;
    *) use_key_echo ORVANDE.KVX ;;
  esac
  start_in_tmux 80 25
}

# kill_at POINT TARGET SIGNAL, in a folder of its own: TARGET is the console or
# its program. A killed program's last screen stays with a sentence naming it
# and the signal, until a key; a killed console ends of the same signal.
kill_at() {
  # The sanitizers would turn a SEGV sent to the program into an exit of their own.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0"
  make_lesson_folder ORVANDE.KVX
  start_at "$1"
  wait_for_file shell.pid
  local console program
  console=$(child_of "$(cat shell.pid)" console)
  program=$(child_of "$console")
  reach "$1"
  local name
  name=$(cat "/proc/$program/comm")
  if [ "$2" == console ]; then kill -"$3" "$console"; else kill -"$3" "$program"; fi
  if [ "$2" == program ]; then
    wait_for "The lesson program $name stopped unexpectedly" "close."
    press Space
  fi
  expect_terminal_restored
  local signal
  signal=$(kill -l "$3")
  [ "$(cat status)" == $((128 + signal)) ] || fail "the run ended with status $(cat status)"
  if [ "$2" == program ]; then
    grep -q "^The lesson program $name stopped unexpectedly (.*)\.$" console.err ||
      fail "stderr does not say the program stopped: $(cat console.err)"
  fi
  local deadline=$((SECONDS + 5))
  while kill -0 "$console" 2>/dev/null || kill -0 "$program" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "a process of the run outlived it"
    sleep 0.1
  done
}

# The console killed outright cannot restore anything, but takes its program with it.
kill_outright_at() {
  make_lesson_folder ORVANDE.KVX
  start_at "$1"
  wait_for_file shell.pid
  local console program
  console=$(child_of "$(cat shell.pid)" console)
  reach "$1"
  program=$(child_of "$console")
  kill -KILL "$console"
  local deadline=$((SECONDS + 5))
  while kill -0 "$program" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the program outlived its console"
    sleep 0.1
  done
}

# A run that starts with standard input and output closed still gets its keys.
closed_streams() {
  use_key_echo
  start_in_tmux 80 25 --terminal "<&-" ">&-"
  wait_for "Keys:"
  press -l abc
  press Enter
  printf 'abc\r' >keys.want
  wait_for_keys keys.want
  expect_terminal_restored
  [ "$(cat status)" == 0 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
}

# Control sequences with intermediate bytes, 7-bit and 8-bit, are dropped, no
# key of theirs reaching the program, and the run goes on.
unknown_sequences() {
  use_key_echo
  start_in_tmux 80 25
  wait_for "Keys:"
  tmux_run send-keys -t lesson -H 1b 5b 24 41 9b 29 44 1b 5b 3c 5a 1b 5b 3b 75
  press x Enter
  printf 'x\r' >keys.want
  wait_for_keys keys.want
  expect_terminal_restored
  [ "$(cat status)" == 0 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
}

# What a program writes while the terminal shows the screen comes after the
# restore: the first and the last 64 KiB of it, and how much was left out.
held_output() {
  make_lesson_folder
  printf '#!/bin/sh\necho FIRST\nhead -c 1000000 /dev/zero | tr "\\0" x\necho\necho LAST\n' >launcher
  start_in_tmux 80 25 --terminal ">held.out"
  wait_for_file status
  [ "$(cat status)" == 0 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
  [ "$(head -n 1 held.out)" == FIRST ] || fail "the output does not start with FIRST"
  [ "$(tail -n 1 held.out)" == LAST ] || fail "the output does not end with LAST"
  grep -q "^\[console: 868940 bytes of output left out here\]$" held.out ||
    fail "no note of what was left out: $(grep -a console held.out)"
  [ "$(stat -c %s held.out)" -lt 140000 ] || fail "$(stat -c %s held.out) bytes of output"
}

cases=(
  "drawing console TERM"
  "drawing program KILL"
  "title program KILL"
  "title console SEGV"
  "title program SEGV"
  "pause console HUP"
  "pause program TERM"
  "keys console INT"
  "typing console SEGV"
  "typing program HUP"
  "hand-over console TERM"
  "module console SEGV"
  "module program INT"
  "title console QUIT"
  "title console USR1"
  "pause console ALRM"
  "keys console XCPU"
  "keys console XFSZ"
  "typing console TRAP"
  "module console PWR"
  "module console VTALRM"
)
# Each case runs in its own folder and tmux server, all at once, to keep the test short.
for case in "${cases[@]}"; do
  # shellcheck disable=SC2086
  start_part "$case" kill_at $case
done
start_part "kill_outright_at module" kill_outright_at module
for other in closed_streams unknown_sequences held_output; do
  start_part "$other" "$other"
done
await_parts "some kills left the terminal or a process behind"
