# Runs kept in bounds: a lesson program that leaves processes behind in
# sessions of their own, writes past its file and folder limits, allocates
# past its memory limit, starts processes past its limit or tries the
# network meets each bound, and when its run ends nothing it started is
# left, whether the program ends, the server ends the run or the server is
# killed. The server runs as an unprivileged user where the test is root, so
# that the user's process limit holds; where the test may make a cgroup, a
# second server runs in one, as a service with Delegate= does.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

limits=(--shared lessons --resume-minutes 0.01 --run-processes 16 --run-memory 256 --run-file-size 1 --run-folder-size 4)
mkdir lessons
cp "$RUN_BOUNDS_PROBE" lessons/probe
web_program=lessons/probe
# Where the test is root, lib.sh serves as nobody, who must reach the program.
chmod 755 lessons

# Outside every run's folder: a TCP listener on loopback and a named Unix socket.
/usr/bin/python3 - <<'EOF_PYTHON' &
import os, socket, time
tcp = socket.socket()
tcp.bind(("127.0.0.1", 0))
tcp.listen(8)
unix = socket.socket(socket.AF_UNIX)
unix.bind("outside.sock")
os.chmod("outside.sock", 0o777)
unix.listen(8)
open("port.tmp", "w").write(str(tcp.getsockname()[1]))
os.rename("port.tmp", "port.txt")
time.sleep(120)
EOF_PYTHON
listener_pid=$!
trap 'kill "$server_pid" "$listener_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s port.txt ] && break; sleep 0.1; done
port=$(cat port.txt)

# probe WHAT...: one run of the probe trying WHAT; prints its probe.txt, then
# the run's end sentence, and the processes it left that still run after 10
# seconds (pids.txt, where it wrote one). With `cut`, the connection is cut
# instead of the key, so that the server ends the run; with `kill_server`,
# the server is killed, so that the run ends with it.
probe() {
  echo "$*" >lessons/probe-args.txt
  /usr/bin/python3 - "$url" "$PWD" "${cut:+cut}${kill_server:+$server_pid}" <<'EOF_PYTHON'
import asyncio, os, re, sys, websockets
sys.path.insert(0, os.path.dirname(os.environ["E2E_LIB"]))
from web_client import END, await_true, greet, key, run_client, WebClientError
url, here, how = sys.argv[1:4]
log = os.path.join(here, "server.err")

def folders():
    return re.findall(r"run \d+ started in (\S+)", open(log).read())

def read(path):
    try:
        return open(path).read()
    except OSError:
        return ""

async def main():
    before = len(folders())
    async with websockets.connect(url.rstrip("/").replace("http", "ws") + "/run",
                                  origin=url.rstrip("/"), max_size=None) as run:
        await greet(run)
        await await_true(lambda: len(folders()) > before, "run folder")
        folder = folders()[-1]
        ended = asyncio.ensure_future(end_of(run))
        await await_true(lambda: read(os.path.join(folder, "probe.txt")).endswith("\n")
                         or ended.done(), "probe results")
        pids = []
        if "escape" in read(os.path.join(folder, "probe.txt")):
            await await_true(lambda: len(read(os.path.join(folder, "pids.txt")).split()) == 2,
                             "the escaped processes' numbers")
            pids = read(os.path.join(folder, "pids.txt")).split()
            if not all(os.path.exists("/proc/" + pid) for pid in pids):
                raise WebClientError("the escaped processes did not start")
        print(read(os.path.join(folder, "probe.txt")), end="")
        if how:
            ended.cancel()
            if how == "cut":
                await run.close()
            else:
                os.kill(int(how), 9)
            return await left(pids)
        if not ended.done():
            await run.send(key(1, b"x"))
        print("end:", await asyncio.wait_for(ended, 10))
    await left(pids)

async def left(pids):
    alive = lambda: [pid for pid in pids if os.path.exists("/proc/" + pid)]
    try:
        await await_true(lambda: not alive(), "", 10)
    except WebClientError:
        pass
    print("left:", len(alive()))

async def end_of(run):
    async for message in run:
        if message[0] == END:
            return "".join(c for c in message[1:].decode(errors="ignore") if c.isprintable())
    return "(closed)"

run_client(main())
EOF_PYTHON
}

# expect_probe WHAT PATTERN: the probe's output for WHAT matches PATTERN.
expect_probe() {
  local what=$1 pattern=$2 out
  out=$(probe "$what" "$port" "$PWD/outside.sock") || fail "$what: $out"
  echo "$what: $out" | tr '\n' ' '
  echo
  tr "\n" " " <<<"$out" | grep -Eq "$pattern" || fail "$what: not $pattern but: $out"
}

start_web_server "${limits[@]}"
grep "lesson programs:" server.err
expect_probe escape "left: 0"
cut=1 expect_probe escape "left: 0"
expect_probe file "^file: 1 MiB, then refused \(File too large\)"
expect_probe folder "end: .+"
grep -q "the run's folder is over its limit of 4 MiB" server.err || fail "no word of the folder's limit"
if grep -q "MiB (not kept in a sanitizer build)" server.err; then
  echo "SKIP: memory: not limited in this build, as the log says"
else
  expect_probe memory "^memory: ([0-9]|[0-9][0-9]|1[0-9][0-9]|2[0-5][0-9]) MiB, then refused"
fi
if grep -q "(not kept for root" server.err; then
  echo "SKIP: processes: the server runs as root, as the log says"
else
  # The user's other processes come and go: the limit on them all is rough.
  expect_probe processes "^processes: ([0-9]|1[0-9]|20), then refused"
fi
if grep -q "no new sockets" server.err; then
  expect_probe network "tcp connect: refused.*tcp listen: refused.*udp send: refused.*unix connect: refused"
else
  echo "SKIP: network: this kernel filters no system calls, as the log says"
fi
stop_web_server

start_web_server "${limits[@]}"
kill_server=1 expect_probe escape "left: 0"
wait "$server_pid" || true

start_web_server "${limits[@]}" --run-network internet
expect_probe network "tcp connect: allowed.*unix connect: refused"
stop_web_server

# In a cgroup the server may divide, as a service's delegated one.
mount=$(awk '$9 == "cgroup2" && $4 == "/" { print $5; exit }' /proc/self/mountinfo)
group=$mount/lessons-bounds-test-$$
if [ "$(id -u)" -ne 0 ] || [ -z "$mount" ] || ! mkdir "$group" 2>/dev/null; then
  echo "SKIP: cgroup: this test cannot make a cgroup for the server"
  exit 0
fi
trap 'kill "$server_pid" "$listener_pid" 2>/dev/null || true; rmdir "$group"/*/ "$group" 2>/dev/null || true' EXIT
# The cgroup handed to the server's user, as systemd hands a service its own.
chown 65534:65534 "$group" "$group/cgroup.procs" "$group/cgroup.subtree_control"
printf '#!/bin/sh\necho $$ >"%s/cgroup.procs" && exec "$@"\n' "$group" >into_group
chmod 755 into_group
web_wrapper=./into_group
start_web_server "${limits[@]}"
grep "lesson programs:" server.err
grep -q "in a cgroup of its own" server.err || fail "the server took no cgroup: $(cat server.err)"
expect_probe escape "cgroup: ${group#"$mount"}/run-[0-9]+ .*left: 0"
if grep -q "processes 16 (cgroup)" server.err; then
  expect_probe processes "^processes: ([0-9]|1[0-6]), then refused"
fi
if grep -q "memory 256 MiB (cgroup)" server.err; then
  expect_probe memory "end: .+"
fi
stop_web_server
[ -z "$(ls -d "$group"/run-* 2>/dev/null)" ] || fail "runs' cgroups left: $(ls "$group")"
