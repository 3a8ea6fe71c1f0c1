# A web run outlives its connection, in headless Chromium: letters typed while
# a proxy cuts the network for 5 s reach the program once each; a second tab
# takes the run over and the first says so; on a 360 x 640 phone, taps alone
# get through the whole choice, a reload at the menu comes back to the menu,
# the picture and the keys keep their size with the device keyboard open, and
# a name composed as an Android keyboard composes it is typed once.
source "$E2E_LIB"

need_chromium

# The screens' text, from the headless console.
mkdir headless && cd headless
make_lesson_folder TELSIR.KVX
{
  for screen in title intro1 intro2 menu; do
    printf 'wait input\nsnapshot %s.text\ntype "%s"\n' "$screen" "$([ $screen = menu ] && echo b || echo ' ')"
  done
  printf 'wait input\nsnapshot name.text\ntype "Anna Berg"\nwait input\nsnapshot typed.text\n'
} >script
run_headless script
expect_status 3
cd ..

# Three servers: the lessons, and key-log for the cut and for the second tab.
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
serve() {
  mkdir "$1" && cd "$1"
  shift
  "$@"
  start_web_server
  pids+=("$server_pid")
  eval "${PWD##*/}_url=\$url ${PWD##*/}_runs=\$PWD/\$runs_folder"
  cd ..
}
serve lessons make_lesson_folder TELSIR.KVX
web_program=./key-log serve cut cp "$KEY_LOG" ./key-log
web_program=./key-log serve takeover cp "$KEY_LOG" ./key-log
# shellcheck disable=SC2154 # set by serve
/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_reconnect.py" headless "$lessons_url" "$lessons_runs" \
  "$cut_url" "$cut_runs" "$takeover_url" "$takeover_runs" ||
  fail "the reconnect test failed; server logs: $(tail -n 8 ./*/server.err)"
for folder in lessons cut takeover; do
  server_pid=${pids[0]}
  pids=("${pids[@]:1}")
  cd "$folder"
  stop_web_server
  cd ..
done
