# The class server's systemd unit, as installed: `systemd-analyze verify`
# passes, `systemd-analyze security` rates its exposure 2.0 or lower, and the
# unit's command line, given the token as a credential, serves the page to a
# browser that shows it, and to none that does not; the log, which goes to
# the journal, does not show the token.
source "$E2E_LIB"

root=$PWD/root
DESTDIR=$root cmake --install "$BUILD_DIR" >/dev/null
unit=$(find "$root" -path '*/lib/systemd/system/lessons-web.service')
[ -f "$unit" ] || fail "the unit is not installed"
grep -q '^WantedBy=multi-user.target' "$unit" || fail "the unit has no [Install] target"
[ -z "$(find "$root" -path '*.wants/*')" ] || fail "the installation enables the unit"

if systemd-analyze --version >/dev/null 2>&1; then
  # The targets the unit names, so it can be checked inside the installation.
  mkdir -p "$root/usr/lib/systemd/system"
  cp -L /usr/lib/systemd/system/*.target "$root/usr/lib/systemd/system/"
  systemd-analyze verify --man=no --root="$root" "$unit" ||
    fail "systemd-analyze verify finds fault with the unit"
  rating=$(systemd-analyze security --offline=true --root="$root" "$unit" 2>&1 |
    sed -n 's/.*Overall exposure level for lessons-web.service: \([0-9.]*\).*/\1/p')
  [ -n "$rating" ] || fail "systemd-analyze security gave no rating"
  echo "systemd-analyze security exposure: $rating"
  awk -v r="$rating" 'BEGIN { exit !(r <= 2.0) }' || fail "the unit's exposure is $rating, above 2.0"
else
  echo "SKIP: systemd-analyze cannot run here, so the unit's verify and security checks are skipped"
fi

# The unit's command line, inside the installation, on a loopback port.
read -r -a command <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
folder=$(sed -n 's/^WorkingDirectory=//p' "$unit")
[ "${command[1]}" = --web ] || fail "the unit's command is not a web server: ${command[*]}"
command[0]=$root${command[0]}
command[2]=127.0.0.1:0
command[3]=$root${command[3]}
mkdir credentials runtime
printf '%s\n' 0123456789abcdef-credential >credentials/token
(cd "$root$folder" && CREDENTIALS_DIRECTORY=$OLDPWD/credentials RUNTIME_DIRECTORY=$OLDPWD/runtime \
  exec "${command[@]}") >server.out 2>server.err &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  url=$(grep -o 'http://[^ ]*' server.out 2>/dev/null) && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server did not start: $(cat server.err)"
  sleep 0.1
done
base=${url%%\?*}
grep -q "token=TOKEN with the token in $PWD/credentials/token" server.out ||
  fail "the log does not hide the token: $(cat server.out)"
! grep -q 0123456789abcdef-credential server.out server.err || fail "the token is in the log"
/usr/bin/python3 - "$base" <<'EOF_PYTHON' || fail "the token from the credential is not the one asked for"
import sys, urllib.error, urllib.request
def status(url):
    try:
        return urllib.request.urlopen(url, timeout=10).status
    except urllib.error.HTTPError as error:
        return error.code
base = sys.argv[1]
assert status(base + "?token=0123456789abcdef-credential") == 200
assert status(base) == 403
EOF_PYTHON
kill -INT "$server_pid"
wait "$server_pid" || true
