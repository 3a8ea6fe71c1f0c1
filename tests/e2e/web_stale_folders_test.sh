# Run folders outlive no server: after a server is killed with a run open,
# the next server's start removes its folder, record and all, and never the
# folder of a server still running. In a service's runtime folder, a second
# server is refused, and a dead one's run folders are removed.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

make_lesson_folder TELSIR.KVX
trap 'kill "$server_pid" "${live_pid:-}" "${holder_pid:-}" 2>/dev/null || true' EXIT

# A run of the first server, open until the server is killed.
start_web_server
cat >hold.py <<'EOF_PYTHON'
import asyncio, sys, websockets
async def main():
    base = sys.argv[1].rstrip("/")
    async with websockets.connect(base.replace("http", "ws") + "/run", origin=base) as run:
        await run.send(bytes([16]))  # hello, for a new run
        await run.recv()
        await asyncio.sleep(60)
asyncio.run(main())
EOF_PYTHON
/usr/bin/python3 -B hold.py "$url" &
holder_pid=$!
for _ in $(seq 100); do
  ls -d "$runs_folder"/lessons-run-* >/dev/null 2>&1 && break
  sleep 0.1
done
ls -d "$runs_folder"/lessons-run-* >/dev/null 2>&1 || fail "no run folder appeared"
echo "a record" >"$(echo "$runs_folder"/lessons-run-*)/HAVRISK.DAT"
kill -KILL "$server_pid"
wait "$server_pid" 2>/dev/null || true
kill "$holder_pid"
wait "$holder_pid" 2>/dev/null || true
dead_folder=$runs_folder
[ -d "$dead_folder" ] || fail "the killed server's folder is already gone"

start_web_server
live_pid=$server_pid
live_folder=$runs_folder
[ ! -e "$dead_folder" ] || fail "the next start left the dead server's folder: $(ls -R "$dead_folder")"

start_web_server
[ -d "$live_folder" ] || fail "a second start removed the folder of a server still running"
stop_web_server_keeping() { kill -INT "$1" && wait "$1" || true; }
stop_web_server_keeping "$server_pid"
stop_web_server_keeping "$live_pid"
[ -z "$(ls runs)" ] || fail "folders left after both servers stopped: $(ls runs)"

# The service's runtime folder: a dead server's run folder goes, a second server is refused.
server_folder runtime runtime/lessons-run-left
echo "a record" >runtime/lessons-run-left/HAVRISK.DAT
RUNTIME_DIRECTORY=$PWD/runtime "${as_server_user[@]}" "$server_console" --web 127.0.0.1:0 ./launcher >first.out 2>first.err &
server_pid=$!
for _ in $(seq 100); do
  grep -q http first.out && break
  sleep 0.1
done
# A second server started before the first holds the folder would not be refused, and would run on.
grep -q http first.out || fail "the server in the runtime folder did not start: $(cat first.err)"
[ ! -e runtime/lessons-run-left ] || fail "the dead server's run folder is left in the runtime folder"
RUNTIME_DIRECTORY=$PWD/runtime "${as_server_user[@]}" "$server_console" --web 127.0.0.1:0 ./launcher >second.out 2>second.err &
live_pid=$!
for _ in $(seq 100); do
  kill -0 "$live_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$live_pid" 2>/dev/null && fail "a second server in the same runtime folder runs: $(cat second.out)"
status=0
wait "$live_pid" || status=$?
[ "$status" -eq 1 ] || fail "a second server in the same runtime folder exited $status"
grep -q "another server uses $PWD/runtime" second.err ||
  fail "the second server said: $(cat second.err)"
kill -INT "$server_pid"
wait "$server_pid" || true
