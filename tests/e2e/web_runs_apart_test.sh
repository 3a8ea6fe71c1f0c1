# Runs kept apart by the kernel: with two runs of the probe module open, the
# second cannot read, list, change or truncate the first's folder and record,
# nor write in the lesson folder or the server's, nor list a home folder;
# its own record still writes. The lesson folder and the run folders lie
# apart here, as in the service.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

# Both the server's user's, so that only the kernel's confinement keeps a run
# from writing in them.
server_folder lessons runs
cp "$RUN_APART_PROBE" lessons/probe
(cd lessons && TMPDIR=$OLDPWD/runs exec "${as_server_user[@]}" "$server_console" --web 127.0.0.1:0 ./probe) >server.out 2>server.err &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
await_web_url
if grep -q "runs are not kept apart" server.err; then
  echo "SKIP: this kernel has no Landlock, so runs are not kept apart"
  exit 0
fi

/usr/bin/python3 - "$url" "$PWD" <<'EOF_PYTHON' || fail "a run reached past its folder"
import asyncio, os, re, sys, websockets
url, here = sys.argv[1:3]
url = url.rstrip("/")
lessons = os.path.join(here, "lessons")
TIMEOUT = 10
HELLO = 16

async def wait_for(find, what):
    for _ in range(TIMEOUT * 10):
        if (found := find()):
            return found
        await asyncio.sleep(0.1)
    sys.exit("FAIL: no " + what + "; server log: " + open(os.path.join(here, "server.err")).read())

def run_folders():
    return re.findall(r"run \d+ started in (\S+)", open(os.path.join(here, "server.err")).read())

async def open_run(count):
    run = await websockets.connect(url.replace("http", "ws") + "/run", origin=url, max_size=None)
    await run.send(bytes([HELLO]))
    await asyncio.wait_for(run.recv(), TIMEOUT)
    folders = await wait_for(lambda: len(run_folders()) == count and run_folders(), "run folder")
    return run, folders[-1]

def contents(path):
    return open(path, "rb").read() if os.path.exists(path) else None

async def main():
    first, first_folder = await open_run(1)
    first_record = os.path.join(first_folder, "HAVRISK.DAT")
    written = await wait_for(lambda: contents(first_record), "record of the first run")
    with open(os.path.join(lessons, "other-run.txt"), "w") as named:
        named.write(first_folder + "\n" + lessons + "\n")
    second, second_folder = await open_run(2)
    results = await wait_for(lambda: contents(os.path.join(second_folder, "probe.txt")), "probe results")
    print(results.decode(), end="")
    lines = results.decode().splitlines()
    if len(lines) < 8 or any(not line.endswith(": refused") for line in lines):
        sys.exit("FAIL: the second run got through: " + results.decode())
    if b"PROBE" not in (contents(os.path.join(second_folder, "HAVRISK.DAT")) or b""):
        sys.exit("FAIL: the second run's own record was not written")
    if contents(first_record) != written:
        sys.exit("FAIL: the first run's record changed")
    for folder in (first_folder, lessons, os.path.dirname(first_folder)):
        if os.path.exists(os.path.join(folder, "INTRUDER")):
            sys.exit("FAIL: the second run wrote in " + folder)
    await first.close()
    await second.close()

asyncio.run(main())
EOF_PYTHON
kill -INT "$server_pid"
wait "$server_pid" || true
[ -z "$(ls runs/*)" ] || fail "run folders left behind: $(ls -R runs)"
