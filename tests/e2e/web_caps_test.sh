# No student is kept out of the lesson server by what others leave in it:
# runs whose page said hello and dropped, WebSockets that never say hello,
# requests that never end, or a page that never reads while its program
# beeps. Each part has a server of its own.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"
command -v prlimit >/dev/null || fail "prlimit is not installed"
# The sanitizers' store of freed memory would count as the server's own.
export ASAN_OPTIONS="quarantine_size_mb=8${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# serve_part PART PROGRAM WRAPPER [console options...]: the part of web_caps.py
# against a server of PROGRAM of its own, started under WRAPPER where it is not empty.
serve_part() {
  local part=$1 program=$2
  web_wrapper=$3
  shift 3
  cp "$program" ./program
  trap 'kill "$server_pid" 2>/dev/null || true' EXIT
  web_program=./program start_web_server "$@"
  /usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_caps.py" "$part" "$url" "$runs_folder" server.err "$server_pid" ||
    fail "the $part part failed; server log: $(tail -20 server.err)"
  stop_web_server
}

start_part "runs" serve_part runs "$KEY_LOG" "" --max-runs 40
start_part "connections" serve_part connections "$KEY_LOG" "prlimit --nofile=256:256 --"
start_part "queues" serve_part queues "$BEEP_LOOP" ""
await_parts "a part of the caps test failed"
cat part*.log
