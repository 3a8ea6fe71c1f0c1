# The URL as a QR code a phone can scan: the server started on a terminal
# shows one under its URL, and none where its output is a log; the admin's
# `console --web-url` prints a served address's URL, given or that of
# lessons.conf, with the token from its file, and its code; for a server that
# runs, the URL it left, with its own token. Each code read back by zbarimg is the URL printed.
source "$E2E_LIB"

command -v zbarimg >/dev/null || fail "zbarimg (zbar-tools) is not installed"
command -v script >/dev/null || fail "script (bsdutils) is not installed"
decode() { /usr/bin/python3 -B "$SOURCE_DIR/tests/e2e/qr_decode.py" "$1"; }

make_lesson_folder
printf '%s\n' 0123456789abcdef-in-a-file >token
"$CONSOLE" --web-url --web 0.0.0.0:8080 --token-file token >url.out ||
  fail "--web-url failed: $(cat url.out)"
url=$(head -1 url.out)
[ "$url" = "http://$(hostname):8080/?token=0123456789abcdef-in-a-file" ] ||
  fail "--web-url printed $url"
[ "$(decode url.out)" = "$url" ] || fail "the code of --web-url reads $(decode url.out), not $url"

# Without --web, the address and port of the system's lessons.conf.
mkdir -p xdg/lessons config
printf '# the class server\nweb = 0.0.0.0:8085\nmax-runs = 4\n' >xdg/lessons/lessons.conf
XDG_CONFIG_HOME=$PWD/config XDG_CONFIG_DIRS=$PWD/xdg "$CONSOLE" --web-url --token-file token >url.out ||
  fail "--web-url with the configuration file failed: $(cat url.out)"
url=$(head -1 url.out)
[ "$url" = "http://$(hostname):8085/?token=0123456789abcdef-in-a-file" ] ||
  fail "--web-url printed $url, not the configured port's URL"
[ "$(decode url.out)" = "$url" ] || fail "the code of --web-url reads $(decode url.out), not $url"

status=0
"$CONSOLE" --web-url --web 0.0.0.0:8080 --token-file missing 2>url.err || status=$?
[ "$status" -eq 1 ] && grep -q "cannot read the token file missing" url.err ||
  fail "a missing token file gave status $status: $(cat url.err)"
status=0
"$CONSOLE" --web-url --web 0.0.0.0:0 2>url.err || status=$?
[ "$status" -eq 2 ] || fail "--web-url without a port gave status $status"

# On a terminal: the URL and its code.
server_folder runs
TMPDIR=$PWD/runs script -qfec "exec ${as_server_user[*]} '$server_console' --web 127.0.0.1:0 --token-file token ./launcher" \
  terminal.out >/dev/null </dev/null &
script_pid=$!
trap 'kill "$script_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q $'\x1b\[0m' terminal.out 2>/dev/null && break
  sleep 0.1
done
served=$(grep -o 'http://[^ ]*' terminal.out | head -1)
[ -n "$served" ] || fail "the server on a terminal printed no URL: $(cat terminal.out)"
[ "$(decode terminal.out)" = "$served" ] ||
  fail "the server's code reads $(decode terminal.out), not $served"
kill -INT "$(pgrep -P "$script_pid" -f -- '--web 127.0.0.1:0')" 2>/dev/null || true
wait "$script_pid" || true

# In a log: the URL alone.
start_web_server
! grep -q $'\x1b' server.out || fail "the server printed a QR code into its log"
stop_web_server

# A server started by hand with a token of its own: --web-url prints the URL
# that the server left in its folder, the address given or not, and the page
# is served at it; once the server is gone, --web-url says it cannot know.
status_of() {
  /usr/bin/python3 -c 'import sys, urllib.error, urllib.request
try:
    print(urllib.request.urlopen(sys.argv[1], timeout=10).status)
except urllib.error.HTTPError as error:
    print(error.code)' "$1"
}
# As the server's user, who may read what the server left.
no_config() { XDG_CONFIG_HOME=$PWD/none XDG_CONFIG_DIRS=$PWD/none TMPDIR=$PWD/runs "${as_server_user[@]}" "$@"; }
start_web_server --token 0123456789abcdef-by-hand
[ "$(stat -c %a "$runs_folder"/url)" = 600 ] || fail "the URL file is not the server's user's alone"
port=${url#http://127.0.0.1:}
port=${port%%/*}
for address in "" "--web 127.0.0.1:$port"; do
  # shellcheck disable=SC2086 # the option and its value are two words
  no_config "$server_console" --web-url $address >url.out 2>url.err || fail "--web-url $address: $(cat url.err)"
  [ "$(head -1 url.out)" = "http://127.0.0.1:$port/?token=0123456789abcdef-by-hand" ] ||
    fail "--web-url $address printed $(head -1 url.out), not the running server's URL"
  [ "$(status_of "$(head -1 url.out)")" = 200 ] || fail "the URL of --web-url $address is refused"
done
stop_web_server
[ ! -e /etc/lessons/web-token ] || exit 0 # a service's token file would make the URL
status=0
no_config "$server_console" --web-url >url.out 2>url.err || status=$?
[ "$status" -eq 1 ] && [ ! -s url.out ] && [ "$(wc -l <url.err)" -eq 1 ] &&
  grep -q "^console: cannot know the URL: no server of yours or of the service runs on port 8080" url.err ||
  fail "--web-url with no server gave status $status: $(cat url.out url.err)"
