# The server on several loops: many pages type at once, come back after cuts on
# whichever loop their new connection reaches, with their run, which takes
# every key once; a teacher's page sees every run and its end.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

# Under the thread sanitizer, each run's host is a fork of the threaded server that starts
# threads of its own.
export TSAN_OPTIONS="${TSAN_OPTIONS:-} die_after_fork=0"
cp "$KEY_LOG" ./key-log
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
web_program=./key-log start_web_server --web-loops 4
grep -q "the runs are served on 4 loops" server.err || fail "the server does not say it has 4 loops"
/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_loops.py" "$url" "$teacher_url" "$runs_folder" \
  server.err 4 || fail "the loops test failed; server log: $(tail -20 server.err)"
stop_web_server
