# The class server's systemd unit, as installed: `systemd-analyze verify`
# passes, `systemd-analyze security` rates its exposure 1.4 or lower, and the
# unit's command line serves on the address, from the lesson folder and with
# the limits of the system's lessons.conf; given the token as a credential,
# it serves the page to a browser that shows it, and to none that does not,
# and keeps the class records in its state folder;
# the log, which goes to the journal, does not show the token; it leaves
# its URL in its runtime folder while it serves; and it tells
# the service manager that it is ready once it serves, and that it stops at
# SIGTERM.
source "$E2E_LIB"

root=$PWD/root
DESTDIR=$root cmake --install "$BUILD_DIR" >/dev/null
unit=$(find "$root" -path '*/lib/systemd/system/lessons-web.service')
[ -f "$unit" ] || fail "the unit is not installed"
grep -q '^WantedBy=multi-user.target' "$unit" || fail "the unit has no [Install] target"
[ -z "$(find "$root" -path '*.wants/*')" ] || fail "the installation enables the unit"

check_unit "$root" "$unit"

# The unit's command line, inside the installation, with the settings of a
# system configuration file: a loopback port, a shared lesson folder and limits.
read -r -a command <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
folder=$(sed -n 's/^WorkingDirectory=//p' "$unit")
[ "${command[1]}" = --web-config ] || fail "the unit's command does not serve as configured: ${command[*]}"
command[0]=$root${command[0]}
command[2]=$root${command[2]}
mkdir -p credentials shared xdg/lessons home
server_folder runtime
server_folder state-directory && chmod 700 state-directory
cp "$DEMO_MODULE" shared/TELSIR.KVX
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >xdg/lessons/lessons.conf <<EOF_CONF
# the class's server
web = 127.0.0.1:$port
shared = $PWD/shared
max-runs = 3
idle-minutes = 7
resume-minutes = 0.5
run-memory = 512
run-folder-size = 32
run-network = internet
EOF_CONF
printf '%s\n' 0123456789abcdef-credential >credentials/token
# The socket systemd would listen on for the server's word: each message goes
# to notify.log, and when the server says it is ready, whether it serves the
# page. The server starts once the socket is there.
coproc manager {
  /usr/bin/python3 - "$PWD/notify" "http://127.0.0.1:$port/?token=0123456789abcdef-credential" \
    notify.log 2>notify.err <<'EOF_PYTHON'
import os, socket, sys, urllib.request
path, url, log = sys.argv[1:4]
manager = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
manager.bind(path)
os.chmod(path, 0o666)  # for the server's user
manager.settimeout(60)
print("listening", flush=True)
with open(log, "w") as log:
    while True:
        message = manager.recv(4096).decode().split("\n")
        print(" ".join(message), file=log, flush=True)
        if "READY=1" in message:
            print("serves", urllib.request.urlopen(url, timeout=10).status, file=log, flush=True)
        if "STOPPING=1" in message:
            break
EOF_PYTHON
}
manager_pid=$manager_PID
read -r -t 10 -u "${manager[0]}" bound && [ "$bound" = listening ] ||
  fail "the service manager's socket is not there: $(cat notify.err)"
(cd "$root$folder" && exec "${as_server_user[@]}" env -u XDG_CONFIG_HOME HOME="$OLDPWD/home" XDG_CONFIG_DIRS="$OLDPWD/xdg" \
  CREDENTIALS_DIRECTORY="$OLDPWD/credentials" RUNTIME_DIRECTORY="$OLDPWD/runtime" \
  STATE_DIRECTORY="$OLDPWD/state-directory" \
  NOTIFY_SOCKET="$OLDPWD/notify" "${command[@]}") >server.out 2>server.err &
server_pid=$!
trap 'kill "$server_pid" "$manager_pid" 2>/dev/null || true' EXIT
await_web_url
base=${url%%\?*}
[ "$base" = "http://127.0.0.1:$port/" ] || fail "the server is not on the configured port: $url"
grep -q "serving $PWD/shared to at most 3 runs at once; a run ends after 7 idle minutes, or 0.5 minutes after" server.err ||
  fail "the server does not take the configured lesson folder and limits: $(cat server.err)"
grep "lesson programs:" server.err | grep -q "may use the internet.*memory 512 MiB.*the run folder 32 MiB" ||
  fail "the server does not take the configured limits of its runs: $(cat server.err)"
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
# A run's folder is made from the configured lesson folder.
/usr/bin/python3 - "$base" "$PWD" <<'EOF_PYTHON' || fail "a run did not start from the shared folder"
import asyncio, os, re, sys, websockets
base, here = sys.argv[1:3]
async def main():
    url = base.replace("http", "ws") + "run?token=0123456789abcdef-credential"
    async with websockets.connect(url, origin=base.rstrip("/"), max_size=None) as run:
        await run.send(bytes([16]))
        await asyncio.wait_for(run.recv(), 10)
        for _ in range(100):
            started = re.findall(r"run \d+ started in (\S+)", open(os.path.join(here, "server.err")).read())
            if started:
                break
            await asyncio.sleep(0.1)
        else:
            sys.exit("FAIL: no run started: " + open(os.path.join(here, "server.err")).read())
        link = os.readlink(os.path.join(started[0], "TELSIR.KVX"))
        if link != os.path.join(here, "shared", "TELSIR.KVX"):
            sys.exit("FAIL: the run's TELSIR.KVX leads to " + link)
asyncio.run(main())
EOF_PYTHON
# The class records in the state folder systemd gives, readable by the server's user only.
grep -qx 'StateDirectory=lessons-web' "$unit" || fail "the unit gives the server no state folder"
[ "$(stat -c %a state-directory/class-records.sqlite)" = 600 ] ||
  fail "the class records are not in the state folder, readable by the server's user only: $(ls -l state-directory)"
# Ready once it served the page; stopping at systemd's SIGTERM, and no more.
grep -qx 'READY=1' notify.log && grep -qx 'serves 200' notify.log ||
  fail "the server did not say it was ready, serving: $(cat notify.log)"
[ "$(cat runtime/url)" = "http://127.0.0.1:$port/?token=0123456789abcdef-credential" ] ||
  fail "the server left no URL for --web-url in its runtime folder: $(ls runtime)"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
[ "$status" -eq 143 ] || fail "the server exited $status at SIGTERM; stderr: $(cat server.err)"
[ ! -e runtime/url ] || fail "the stopped server left its URL behind"
wait "$manager_pid" || fail "the service manager's socket failed: $(cat notify.err)"
[ "$(cat notify.log)" = "$(printf 'READY=1\nserves 200\nSTOPPING=1')" ] ||
  fail "the server's word to the service manager is not READY=1, then STOPPING=1: $(cat notify.log)"
