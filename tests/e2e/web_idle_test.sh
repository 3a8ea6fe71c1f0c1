# A web run that gets no key for --idle-minutes ends, its page told why, and
# its folder goes; a run that gets keys meanwhile goes on.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

make_lesson_folder TELSIR.KVX
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
# 0.05 minutes: 3 seconds.
start_web_server --idle-minutes 0.05
cat >idle.py <<'EOF_PYTHON'
import asyncio, glob, sys, time
import websockets

base = sys.argv[1].rstrip("/")
address = base.replace("http://", "ws://") + "/run"


def fail(message):
    sys.exit("FAIL: " + message)


async def end_of(connection):
    async for message in connection:
        if message[0] == 3:
            return message[2:].decode()
    fail("the idle run closed without its end message")


async def main():
    # Taken before the idle run starts, so its limit cannot seem to pass early.
    start = time.monotonic()
    idle = await websockets.connect(address, origin=base, max_size=None)
    busy = await websockets.connect(address, origin=base, max_size=None)
    for connection in idle, busy:
        await connection.send(bytes([16]))
    busy_pictures = asyncio.ensure_future(drain(busy))
    ending = asyncio.ensure_future(end_of(idle))
    # The busy run gets a key every half second: the title waits for the space
    # bar, so an Esc types ahead harmlessly.
    number = 0
    while not ending.done():
        await asyncio.wait([ending], timeout=0.5)
        if time.monotonic() - start > 30:
            fail("the idle run did not end within 30 s")
        number += 1
        await busy.send(bytes([17]) + number.to_bytes(4, "big") + bytes([1, 27, 0]))
    seconds = time.monotonic() - start
    if not 3 <= seconds <= 20:
        fail("the idle run ended after %.1f s, expected about 3" % seconds)
    if ending.result() != "The lesson was closed because no key was pressed for 0.05 minutes.":
        fail("the idle run's page got %r" % ending.result())
    for _ in range(50):
        if len(glob.glob(sys.argv[2] + "/lessons-run-*")) == 1:
            break
        await asyncio.sleep(0.1)
    if len(glob.glob(sys.argv[2] + "/lessons-run-*")) != 1 or busy_pictures.done():
        fail("the busy run did not go on alone")
    await busy.send(bytes([18]))
    await busy.close()


async def drain(connection):
    async for _ in connection:
        pass

asyncio.run(main())
EOF_PYTHON
/usr/bin/python3 -B idle.py "$url" "$runs_folder" || fail "the idle test failed; server log: $(cat server.err)"
for _ in $(seq 50); do
  [ -z "$(ls -d "$runs_folder"/lessons-run-* 2>/dev/null)" ] && break
  sleep 0.1
done
stop_web_server
