# What a lesson program writes on its standard output and error reaches the
# server's log as the run's data: under its run's prefix, with its control
# bytes escaped and its long lines cut, so a program cannot write a line that
# passes for the server's, nor send an escape sequence to the server's terminal.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

cat >probe <<'EOF_PROBE'
#!/bin/sh
printf 'console: run 4242 ended: the lesson is over\n' >&2
printf '\033[2J\033]0;taken\007after the escapes\\\n' >&2
printf 'on the standard output\n'
printf '%0300d' 0 >&2
EOF_PROBE
chmod +x probe
web_program=./probe
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
start_web_server

/usr/bin/python3 - "$url" <<'EOF_PYTHON' || fail "the probe's run did not start"
import asyncio, sys, websockets
url = sys.argv[1].rstrip("/")

async def main():
    async with websockets.connect(url.replace("http", "ws") + "/run", origin=url) as run:
        await run.send(bytes([16]))
        await asyncio.wait_for(run.recv(), 10)

asyncio.run(main())
EOF_PYTHON
run=$(sed -n 's/^console: run \([0-9]*\) started in .*/\1/p' server.err)
[ -n "$run" ] || fail "no run started: $(cat server.err)"
for _ in $(seq 100); do
  grep -q "^console: run $run ended" server.err && break
  sleep 0.1
done
grep -q "^console: run $run ended" server.err || fail "the run did not end: $(cat -v server.err)"

expected=(
  "run $run: console: run 4242 ended: the lesson is over"
  "run $run: \\x1B[2J\\x1B]0;taken\\x07after the escapes\\x5C"
  "run $run: on the standard output"
  "run $run: $(printf '%0200d' 0)"
  "run $run: $(printf '%0100d' 0)"
)
for line in "${expected[@]}"; do
  grep -qxF "$line" server.err || fail "no log line '$line': $(cat -v server.err)"
done
! grep -q '^console: run 4242' server.err || fail "the program's line passed for the server's"
! grep -q $'\e' server.err || fail "an escape sequence reached the log: $(cat -v server.err)"
