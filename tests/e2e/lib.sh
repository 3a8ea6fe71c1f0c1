# Shared helpers for the end-to-end tests. Each test runs in its own empty folder.
set -euo pipefail
# The last command of a pipeline runs in the test's own shell, so a helper at
# the end of one, such as run_walk, sets the test's variables and ends the test on failure.
shopt -s lastpipe

# A lesson folder: the launcher, and the demo module under the given module file names.
make_lesson_folder() {
  cp "$LAUNCHER" ./launcher
  local name
  for name in "$@"; do cp "$DEMO_MODULE" "./$name"; done
}

# Every module file name, as the build lists them.
mapfile -t ALL_MODULES <"$BUILD_DIR/module-files.txt"

# run_headless SCRIPT_FILE [console options...]: runs ./launcher, sets $status.
run_headless() {
  local script=$1
  shift
  status=0
  "$CONSOLE" --headless --script "$script" --timeout 30 "$@" ./launcher >console.out 2>console.err || status=$?
}

# SDL opens libdbus and, on purpose, leaves its global state for the program to
# free; the leak checker of a sanitizer build is told so.
printf 'leak:libdbus-1.so\n' >leaks.suppressed
export LSAN_OPTIONS="suppressions=$PWD/leaks.suppressed:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Servers keep their class records in the test's folder, not in the home folder.
export XDG_STATE_HOME=$PWD/state

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1; stderr: $(cat console.err)"
}

# expect_same ACTUAL EXPECTED: the files are byte-identical; shows the difference otherwise.
expect_same() {
  diff -u "$2" "$1" >&2 || fail "$1 differs from $2"
}

# expect_line SNAPSHOT ROW TEXT: row ROW (1 to 25) of a .text snapshot, trailing blanks removed.
expect_line() {
  local actual
  actual=$(sed -n "${2}p" "$1" | sed 's/ *$//')
  [ "$actual" == "$3" ] || fail "$1 row $2 is '$actual', expected '$3'"
}

# Script lines from the start to the menu waiting for its key: the space bar on
# the title and on both introduction pages.
to_menu() {
  printf 'wait input\ntype " "\n%.0s' 1 2 3
  echo "wait input"
}

# snapshots_to_name [KIND]: script lines from the start to lesson B's name prompt,
# with a snapshot of each screen on the way: title, intro1, intro2, menu and
# name.pixels (name.text with KIND text).
snapshots_to_name() {
  local screen kind=${1:-pixels}
  for screen in title intro1 intro2; do
    printf 'wait input\nsnapshot %s.%s\ntype " "\n' "$screen" "$kind"
  done
  printf 'wait input\nsnapshot menu.%s\ntype "b"\nwait input\nsnapshot name.%s\n' "$kind" "$kind"
}

# Script lines that type the name the window and web tests type from their
# keyboards: ë, Up, Ctrl+B, Alt+Q, ü, Backspace and Left (both rub out), F1, é.
name_keys() {
  cat <<'EOF_KEYS'
type "Zo\x89"
key Up
key Ctrl+B
key Alt+Q
type "M\x81llerx"
key Backspace
key Left
key F1
type "\x82"
EOF_KEYS
}

# module_end [SNAPSHOT [START_SNAPSHOT]]: script lines for the end of the walk
# through a lesson, once its name is typed: the module starts (START_SNAPSHOT
# of the screen it starts on), waits for a key (SNAPSHOT of its screen), and
# ends at Enter.
module_end() {
  echo "wait start"
  [ -z "${2:-}" ] || echo "snapshot $2"
  echo "wait input"
  [ -z "${1:-}" ] || echo "snapshot $1"
  printf 'key Enter\nwait end\n'
}

# choose_lesson LETTER NAME [SNAPSHOT]: script lines that choose a lesson as
# NAME, wait for its module, take SNAPSHOT of its screen and end it with a key.
choose_lesson() {
  to_menu
  printf 'type "%s"\nwait input\ntype "%s\\r"\n' "$1" "$2"
  module_end "${3:-}"
}

# run_walk STATUS [console options...]: runs the script lines on standard input
# headless, from the file script, and expects the run to end with STATUS.
run_walk() {
  cat >script
  run_headless script "${@:2}"
  expect_status "$1"
}

# A web server refuses to run as root, which would run every lesson program as
# root. Where the tests run as root, the words of as_server_user start a
# server, $server_console, as the unprivileged user nobody instead, and the
# test's folder, made for its user alone, opens to nobody too. A build in a
# folder closed to nobody, such as root's home, serves from a copy here.
as_server_user=()
server_console=$CONSOLE
if [ "$(id -u)" -eq 0 ]; then
  as_server_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chmod a+rx .
  if ! "${as_server_user[@]}" test -x "$CONSOLE"; then
    cp "$CONSOLE" ./server-console
    server_console=$PWD/server-console
  fi
fi

# server_folder FOLDER...: makes each folder where a server writes, its user's.
server_folder() {
  mkdir -p "$@"
  [ "${#as_server_user[@]}" -eq 0 ] || chown 65534:65534 "$@"
}
server_folder "$XDG_STATE_HOME"

# start_web_server [console options...]: serves $web_program (./launcher unless
# set), under $web_wrapper where set, to browsers on a free loopback port,
# with its own folder under ./runs; sets $server_pid, $url and $runs_folder,
# the folder that holds the run folders.
start_web_server() {
  server_folder runs
  # shellcheck disable=SC2086 # the wrapper is words, such as a prlimit command line
  TMPDIR=$PWD/runs ${web_wrapper:-} "${as_server_user[@]}" "$server_console" --web 127.0.0.1:0 "$@" "${web_program:-./launcher}" >server.out 2>server.err &
  server_pid=$!
  await_web_url
  runs_folder=$(echo runs/lessons-web-*)
}

# await_web_url: sets $url once the web server $server_pid, writing to
# server.out and server.err, has printed it (at most 10 seconds), and
# $teacher_url to the teacher's URL it prints next.
await_web_url() {
  for _ in $(seq 100); do
    teacher_url=$(grep -o 'http://[^ ]*/teacher?[^ ]*' server.out 2>/dev/null) &&
      url=$(grep -m1 -o 'http://[^ ]*' server.out) && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "the web server did not start: $(cat server.err)"
}

# need_chromium: the tools a browser test drives.
need_chromium() {
  for tool in chromium chromedriver /usr/bin/python3; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
  done
}

# stop_web_server: stops it as Ctrl+C would, unless the test already did and it
# is gone; it must end as Ctrl+C ends it, and every run folder must be gone.
stop_web_server() {
  kill -INT "$server_pid" 2>/dev/null || true
  status=0
  wait "$server_pid" || status=$?
  [ "$status" -eq 130 ] || fail "the web server exited $status; stderr: $(cat server.err)"
  [ -z "$(ls runs)" ] || fail "run folders left behind: $(ls runs)"
}

# start_part LABEL COMMAND...: runs COMMAND in the background, in a new folder
# of its own, its output in a log beside that folder; parts that wait on their
# own programs run at once so that the test is as long as its longest part.
part_count=0 part_pids=() part_labels=()
start_part() {
  local folder=part$part_count
  part_count=$((part_count + 1))
  mkdir "$folder"
  (
    cd "$folder"
    "${@:2}"
  ) >"$folder.log" 2>&1 &
  part_pids+=($!)
  part_labels+=("$1:$folder")
}

# await_parts WHAT: waits for every part started; where one failed, shows its
# log and fails saying WHAT.
await_parts() {
  local index failed=0
  for index in "${!part_pids[@]}"; do
    if ! wait "${part_pids[$index]}"; then
      echo "part '${part_labels[$index]%:*}' failed:" >&2
      grep -v '^$' "${part_labels[$index]##*:}.log" >&2 || true
      failed=1
    fi
  done
  part_pids=() part_labels=()
  [ "$failed" == 0 ] || fail "$1"
}

# check_unit ROOT UNIT: the systemd unit UNIT, installed in ROOT, as systemd
# would take it there: `systemd-analyze verify` passes without a word (the
# programs it names are looked for in ROOT), and `systemd-analyze security`
# rates its exposure 1.4 or lower. Skipped where systemd-analyze cannot run.
check_unit() {
  local root=$1 unit=$2 rating
  if ! systemd-analyze --version >/dev/null 2>&1; then
    echo "SKIP: systemd-analyze cannot run here, so the unit's verify and security checks are skipped"
    return 0
  fi
  # The targets the unit names, so that it can be checked inside ROOT.
  mkdir -p "$root/usr/lib/systemd/system"
  cp -L /usr/lib/systemd/system/*.target "$root/usr/lib/systemd/system/"
  systemd-analyze verify --man=no --root="$root" "$unit" >verify.out 2>&1 && [ ! -s verify.out ] ||
    fail "systemd-analyze verify finds fault with the unit: $(cat verify.out)"
  rating=$(systemd-analyze security --offline=true --root="$root" "$unit" 2>&1 |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  [ -n "$rating" ] || fail "systemd-analyze security gave no rating"
  echo "systemd-analyze security exposure: $rating"
  awk -v r="$rating" 'BEGIN { exit !(r <= 1.4) }' || fail "the unit's exposure is $rating, above 1.4"
}
