# The runs' hosts come from a small process the server makes at its start,
# which keeps a spare host ready: each host is still the server's own child.
# Where that process is killed, the server says so once and forks its hosts
# itself, and the spare it left goes.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

make_lesson_folder
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
start_web_server
/usr/bin/python3 - "$url" "$server_pid" <<'EOF_PYTHON' || fail "the hosts did not start as they should; server log: $(cat server.err)"
import asyncio, glob, os, re, signal, sys, websockets
sys.path.insert(0, os.path.dirname(os.environ["E2E_LIB"]))
from web_client import *  # noqa: E402,F403

url, server = sys.argv[1].rstrip("/"), int(sys.argv[2])


def children(pid):
    found = []
    for tasks in glob.glob(f"/proc/{pid}/task/*/children"):
        try:
            found += [int(child) for child in open(tasks).read().split()]
        except FileNotFoundError:
            pass
    return found


def started(pid):
    return int(open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[19])


def log():
    return open("server.err").read()


def hosts_started():
    return [int(pid) for pid in re.findall(r"run (\d+) started", log())]


async def wait_for(check, what):
    for _ in range(TIMEOUT * 20):
        if found := check():
            return found
        await asyncio.sleep(0.05)
    sys.exit(f"FAIL: {what}")


async def new_run(count):
    page = await websockets.connect(url.replace("http", "ws") + "/run", origin=url)
    await greet(page)
    hosts = await wait_for(lambda: len(hosts_started()) >= count and hosts_started(),
                           "no run started")
    host = hosts[-1]
    await wait_for(lambda: host in children(server) and children(host),
                   f"the host {host} is no child of the server running a program")
    return page


async def main():
    helpers = await wait_for(lambda: len(children(server)) == 2 and children(server),
                             "the server has not its starter and one spare host")
    if any(children(helper) for helper in helpers):
        sys.exit("FAIL: the starter or its spare runs a program before any run")
    first = await new_run(1)
    starter = min(helpers, key=started)
    os.kill(starter, signal.SIGKILL)
    await wait_for(lambda: "the host starter has gone" in log(), "the starter's end not logged")
    await wait_for(lambda: all(children(child) for child in children(server)),
                   "the spare host outlived its starter")
    second = await new_run(2)
    if log().count("the host starter has gone") != 1:
        sys.exit("FAIL: the starter's end was logged more than once")
    await first.close()
    await second.close()


asyncio.run(asyncio.wait_for(main(), 4 * TIMEOUT))
EOF_PYTHON
stop_web_server
