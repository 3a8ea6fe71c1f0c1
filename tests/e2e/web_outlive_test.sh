# A run outlives a crash of its server and an upgrade: with 40 runs typing,
# kill -9 of the server and a new one on the same runtime folder, then a newer
# program file put in place and the reload signal, every run goes on with its
# screen, each key reaches the program once, in order, and no connection is
# refused; runs no server takes back end after the resume limit, their
# folders gone; a stop leaves nothing.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

cp "$KEY_LOG" ./key-log
# The installed console, which the upgrade replaces.
cp "$CONSOLE" ./installed-console
mkdir runtime
/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_outlive.py" "$PWD/installed-console" "$PWD/runtime" ||
  fail "the outlive test failed"
