# A web run outlives its connection: a wrong secret never gets another's run;
# 1000 keys typed over 100 cuts reach the program once each, in order; a
# connection that stops answering pings is dropped within 30 s; and a run
# whose page does not come back ends after --resume-minutes, its folder gone.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

cp "$KEY_LOG" ./key-log
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
web_program=./key-log start_web_server --resume-minutes 0.05
/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_resume.py" "$url" "$runs_folder" server.err ||
  fail "the resume test failed; server log: $(tail -20 server.err)"
stop_web_server
