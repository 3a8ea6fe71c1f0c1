"""What no student can fill the lesson server with: web_caps.py PART URL RUNS LOG SERVER_PID.

PART "runs": against --max-runs 40, 45 pages from three loopback addresses say
hello and drop their connection; then 40 students each get a run, a 41st hears
that the server is full, no connected run gives way, and the dropped runs end
within seconds. A page cut within its first seconds still comes back to its run.

PART "connections": under a lowered descriptor limit, a request that does not
arrive in time gets 408, a WebSocket key that is no key 400, and a student's
page loads and gets a run while hundreds of WebSockets from another address
never send their first message.

PART "queues": a page cut while its run ends comes back to the end sentence;
a page that never reads while its program (beep-loop) beeps is dropped, the
server's memory bounded meanwhile.
"""
import asyncio
import base64
import os
import socket
import sys
import time
import urllib.request

import websockets

from web_client import (END, GOODBYE, HELLO, TIMEOUT, WELCOME, WebClientError, await_taken,
                        await_true, greet, key, run_client)

part, base, runs, log, server = sys.argv[1], sys.argv[2].rstrip("/"), sys.argv[3], sys.argv[4], int(sys.argv[5])
address = base.replace("http://", "ws://") + "/run"
host, port = base.replace("http://", "").split(":")
port = int(port)
ATTACKERS = ["127.0.0.1", "127.0.0.2", "127.0.0.3"]


def fail(message):
    raise WebClientError(message)


def log_text():
    with open(log) as file:
        return file.read()


def folders():
    return [name for name in os.listdir(runs) if name.startswith("lessons-run-")]


async def connect(source="127.0.0.1"):
    return await websockets.connect(address, origin=base, max_size=None, open_timeout=TIMEOUT,
                                    local_addr=(source, 0))


# The page's first message and the answer to it: WELCOME or END.
async def first_answer(connection, secret=""):
    await connection.send(bytes([HELLO]) + secret.encode())
    return await asyncio.wait_for(connection.recv(), TIMEOUT)


# A page that says hello, then loses its connection without a word.
async def hello_and_drop(source):
    connection = await connect(source)
    await connection.send(bytes([HELLO]))
    await asyncio.sleep(0.05)
    connection.transport.abort()


async def runs_part():
    await asyncio.gather(*(hello_and_drop(ATTACKERS[i % 3]) for i in range(45)))
    await await_true(lambda: log_text().count("lost its connection") >= 40,
                     "the dropped pages' runs did not all lose their connection")
    students, kept_out = [], 0
    for _ in range(40):
        connection = await connect()
        answer = await first_answer(connection)
        if answer[0] == WELCOME:
            students.append(connection)
        else:
            kept_out += 1
            await connection.close()
    print("students kept out after 45 hello-and-drop connections: %d of 40" % kept_out)
    if kept_out:
        fail("%d of 40 students were kept out by runs waiting for their page" % kept_out)
    late = await connect()
    answer = await first_answer(late)
    if answer[0] != END or b"The lesson server is full" not in answer:
        fail("the 41st student got %r, not the full server's sentence" % answer[:60])
    for student in students:
        await student.send(key(1, b"a"))
        await await_taken(student, 1)
    for student in students:
        await student.send(bytes([GOODBYE]))
        await student.close()
    # The students' tabs closed; the dropped pages' runs, unused, wait seconds, not minutes.
    await await_true(lambda: not folders(), "runs cut at their start still wait: %d folders"
                     % len(folders()), seconds=30)

    # A run cut in its first seconds still comes back, with a key typed before the cut.
    connection = await connect()
    secret, _ = await greet(connection)
    await connection.send(key(1, b"b"))
    await await_taken(connection, 1)
    connection.transport.abort()
    back = await connect()
    again, taken = await greet(back, secret)
    if again != secret or taken != 1:
        fail("a run cut in its first seconds did not come back")
    await back.close()


def raw_request(request, source="127.0.0.1"):
    with socket.socket() as raw:
        raw.settimeout(20)
        raw.bind((source, 0))
        raw.connect((host, port))
        raw.sendall(request)
        return raw.recv(65536).decode("latin-1")


def upgrade(key_text):
    return ("GET /run HTTP/1.1\r\nHost: %s:%d\r\nOrigin: %s\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
            % (host, port, base, key_text)).encode()


async def silent_websockets(held, count, flood_time):
    deadline = time.monotonic() + flood_time
    request = upgrade(base64.b64encode(os.urandom(16)).decode())
    while len(held) < count and time.monotonic() < deadline:
        try:
            reader, writer = await asyncio.open_connection(host, port, local_addr=("127.0.0.2", 0))
            writer.write(request)
            head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), TIMEOUT)
        except (OSError, asyncio.IncompleteReadError, asyncio.TimeoutError):
            await asyncio.sleep(0.01)
            continue
        if head.startswith(b"HTTP/1.1 101"):
            held.append(writer)


def load_page():
    with urllib.request.urlopen(base + "/", timeout=TIMEOUT) as response:
        return response.read()


async def connections_part():
    late = asyncio.create_task(asyncio.to_thread(
        raw_request, ("GET / HTTP/1.1\r\nHost: %s:%d\r\n" % (host, port)).encode()))
    for key_text in ["x", "dGhlIHNhbXBsZSBub25j"]:
        head = await asyncio.to_thread(raw_request, upgrade(key_text))
        if not head.startswith("HTTP/1.1 400"):
            fail("the WebSocket key %r got %r, not 400" % (key_text, head.split("\r\n")[0]))

    held, count = [], 600
    flood = asyncio.create_task(silent_websockets(held, count, 30))
    await await_true(lambda: len(held) >= 200 or flood.done(), "the silent WebSockets did not open")
    started = time.monotonic()
    try:
        page = await asyncio.to_thread(load_page)
        loaded = time.monotonic() - started
        student = await connect()
        answer = await first_answer(student)
    except (OSError, asyncio.TimeoutError) as error:
        fail("the student's page did not load during %d silent WebSockets: %r" % (len(held), error))
    ran = time.monotonic() - started
    if b"<canvas" not in page or answer[0] != WELCOME:
        fail("the student's page did not load and get a run during the flood")
    await student.close()
    await flood
    for writer in held:
        writer.close()
    print("page load during %d silent WebSockets: %.3f s (its run welcomed after %.3f s)"
          % (len(held), loaded, ran))
    if loaded > 5 or ran > 5:
        fail("the page took %.1f s to load and %.1f s to get its run" % (loaded, ran))

    head = await late
    if not head.startswith("HTTP/1.1 408"):
        fail("a request cut off for 10 s got %r, not 408" % head.split("\r\n")[0])


def rss():
    with open("/proc/%d/status" % server) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024


def frame(opcode, payload=b""):
    """A masked frame from a client, with a mask of zeros."""
    return bytes([0x80 | opcode, 0x80 | len(payload)]) + bytes(4) + payload


async def queues_part():
    # The cut comes as the run ends: the page that comes back hears how it ended.
    connection = await connect()
    secret, _ = await greet(connection)
    await connection.send(key(1, b"q"))
    await await_taken(connection, 1)
    connection.transport.abort()
    await await_true(lambda: "ended: its program ended with status 3" in log_text(),
                     "the run did not end at its key")
    back = await connect()
    answer = await first_answer(back, secret)
    if answer[0] != END or b"The lesson stopped with error 3." not in answer:
        fail("the page back after its run ended got %r, not the end sentence" % answer[:60])
    await back.close()

    # A page that never reads, though it answers for itself, while its program beeps.
    raw = socket.socket()
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    raw.connect((host, port))
    raw.sendall(upgrade(base64.b64encode(os.urandom(16)).decode()))
    head = b""
    while b"\r\n\r\n" not in head:
        head += raw.recv(1)
    lost_before = log_text().count("lost its connection")
    raw.sendall(frame(2, bytes([HELLO])))
    start, largest = rss(), 0
    started = time.monotonic()
    dropped = False
    while not dropped and time.monotonic() - started < 60:
        largest = max(largest, rss())
        raw.sendall(frame(10))
        await asyncio.sleep(0.5)
        dropped = log_text().count("lost its connection") > lost_before
    raw.close()
    growth = largest - start
    print("server memory with a page that never reads: %.1f MB at the start, at most %.1f MB; "
          "%s after %.1f s" % (start / 1e6, largest / 1e6, "dropped" if dropped else "not dropped",
                               time.monotonic() - started))
    if not dropped:
        fail("a page that reads nothing was not dropped in 60 s")
    if growth > 32e6:
        fail("the server's memory grew by %.0f MB for a page that reads nothing" % (growth / 1e6))


run_client({"runs": runs_part, "connections": connections_part, "queues": queues_part}[part]())
