# No flood of idle connections locks the class out: with the server's
# descriptors lowered to 256, a browser loads the page and plays while 5000
# connections from the same address each hold part of a request. Malformed
# requests get 400, 405 and 431, none names the library serving it, and the
# failing accepts, if any, are logged once.
source "$E2E_LIB"

for tool in chromium chromedriver /usr/bin/python3 prlimit; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

make_lesson_folder TELSIR.KVX
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
web_wrapper="prlimit --nofile=256:256 --"
start_web_server --token 0123456789abcdef-flood
/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_flood.py" "$url" 5000 ||
  fail "the flood test failed; server log: $(tail -5 server.err)"
accept_failures=$(grep -c "cannot accept" server.err || true)
[ "$accept_failures" -le 1 ] || fail "failing accepts logged $accept_failures times"
stop_web_server
