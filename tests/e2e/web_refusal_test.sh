# The lesson server refuses what does not belong, without a browser: a wrong
# or missing token, a foreign Origin, an oversized message and broken frames
# each end only their own connection; past --max-runs the page is told the
# server is full and no run starts; killing one run's program ends only that
# run. A witness run goes on through all of it. Stopping the server ends the
# last run and tells its page. A server run as root does not start.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

# The launcher stands beside the lesson folder, named by a relative path that
# each run, started in a folder of its own, must still find.
cp "$LAUNCHER" ./launcher
mkdir lessons && cd lessons
cp "$DEMO_MODULE" TELSIR.KVX

# Run as root, the server would run every program as root: it does not start,
# and says in one line what to do. Where the test is not root, a user
# namespace makes the console root.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(unshare --map-root-user)
status=0
timeout 10 "${as_root[@]}" "$CONSOLE" --web 127.0.0.1:0 ../launcher >root.out 2>root.err || status=$?
[ "$status" -eq 1 ] && [ ! -s root.out ] &&
  [ "$(cat root.err)" = "console: a web server run as root would run every lesson program as root: start it as an ordinary user, or as the lessons-web service, which has a user of its own" ] ||
  fail "a server run as root gave status $status: $(cat root.out root.err)"

trap 'kill "$server_pid" 2>/dev/null || true' EXIT
token=0123456789abcdef-test
web_program=../launcher start_web_server --token "$token" --max-runs 3
case $url in
  *"?token=$token") ;;
  *) fail "the URL $url does not carry the token" ;;
esac
/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_refusal.py" "$url" "$runs_folder" server.err "$server_pid" ||
  fail "the refusal test failed; server log: $(cat server.err)"
stop_web_server
