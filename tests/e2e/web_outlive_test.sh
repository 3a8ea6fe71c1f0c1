# A run outlives a crash of its server: with 40 runs typing, kill -9 of the
# server and a new one on the same runtime folder, every run goes on with its
# screen and each key reaches the program once, in order; runs no server takes
# back end after the resume limit, their folders gone; a stop leaves nothing.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

cp "$KEY_LOG" ./key-log
mkdir runtime
/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_outlive.py" "$server_console" "$PWD/runtime" ||
  fail "the outlive test failed"
