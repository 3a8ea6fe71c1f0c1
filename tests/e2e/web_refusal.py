"""The lesson server's refusals, and the forms of its page: web_refusal.py URL RUNS LOG."""
import asyncio
import base64
import gzip
import http.client
import os
import signal
import sys
import urllib.error
import urllib.request

import websockets

from web_client import (ASK_TEXT_CHANGES, END, GOODBYE, HEARTBEAT, HELLO, PICTURE, RECORDS,
                        SCREEN_TEXTS, TAKEN, WELCOME, key, parts)

url, runs, log, server = sys.argv[1:5]
base, token = url.split("/?token=")
origin = base
socket_url = base.replace("http://", "ws://") + "/run?token=" + token + "&" + ASK_TEXT_CHANGES
TIMEOUT = 10


def fail(message):
    sys.exit("FAIL: " + message)


def http_status(path):
    try:
        with urllib.request.urlopen(base + path, timeout=TIMEOUT) as response:
            return response.status, response.read()
    except urllib.error.HTTPError as error:
        return error.code, b""


def page_answer(headers):
    host, port = base.replace("http://", "").rsplit(":", 1)
    connection = http.client.HTTPConnection(host, int(port), timeout=TIMEOUT)
    connection.request("GET", "/?token=" + token, headers=headers)
    answer = connection.getresponse()
    body = answer.read()
    connection.close()
    return answer.status, answer.getheader("Content-Encoding"), answer.getheader("ETag"), body


# The page goes compressed only to a client that takes gzip; one that holds it
# already, by its tag, gets 304 and no page.
def page_forms():
    status, coding, plain_tag, plain = page_answer({})
    if status != 200 or coding or b"<canvas" not in plain:
        fail("a client that names no coding got %d, %s" % (status, coding))
    status, coding, tag, packed = page_answer({"Accept-Encoding": "br, gzip"})
    if status != 200 or coding != "gzip" or gzip.decompress(packed) != plain:
        fail("a client that takes gzip got %d, %s, not the page compressed" % (status, coding))
    for headers, named in [({"Accept-Encoding": "gzip", "If-None-Match": tag}, "its"),
                           ({"If-None-Match": plain_tag}, "the plain page's")]:
        status, _, _, body = page_answer(headers)
        if status != 304 or body:
            fail("a reload naming %s tag got %d and %d bytes" % (named, status, len(body)))
    status, _, _, body = page_answer({"Accept-Encoding": "gzip;q=0", "If-None-Match": '"other"'})
    if status != 200 or body != plain:
        fail("a client refusing gzip, holding another page, did not get the plain page")


async def connect(address=socket_url, **options):
    options.setdefault("origin", origin)
    return await websockets.connect(address, open_timeout=TIMEOUT, max_size=None, **options)


# The parts of a frame read but not yet taken, by connection.
PARTS = {}


# The run's next message, a frame's parts one by one.
async def next_message(connection):
    waiting = PARTS.setdefault(id(connection), [])
    while not waiting:
        waiting.extend(parts(await asyncio.wait_for(connection.recv(), TIMEOUT)))
    return waiting.pop(0)


# The first message that is no picture, welcome, acknowledgement or heartbeat.
async def end_message(connection):
    while (message := await next_message(connection))[0] in (PICTURE, *SCREEN_TEXTS, WELCOME, TAKEN,
                                                             HEARTBEAT):
        pass
    return message


# The page asks for a new run; the run welcomes it, then sends its picture.
async def new_run():
    connection = await connect()
    await connection.send(bytes([HELLO]))
    if (await next_message(connection))[0] != WELCOME or (await next_message(connection))[0] != PICTURE:
        fail("a new run's first messages are not its welcome and picture")
    return connection


# A page that closes its tab says goodbye first, so its run ends at once.
async def close_tab(connection):
    await connection.send(bytes([GOODBYE]))
    await connection.close()


async def refused_with(status, address=socket_url, **options):
    try:
        connection = await connect(address, **options)
    except websockets.InvalidStatusCode as error:
        if error.status_code != status:
            fail("refused with %d, expected %d" % (error.status_code, status))
        return
    await connection.close()
    fail("a connection that should be refused was accepted: %s %s" % (address, options))


async def closed_with(connection, code):
    try:
        while True:
            await next_message(connection)
    except websockets.ConnectionClosed:
        pass
    if connection.close_code != code:
        fail("the connection closed with %s, expected %d" % (connection.close_code, code))


def run_folders():
    return [name for name in os.listdir(runs) if name.startswith("lessons-run-")]


async def await_folders(count):
    for _ in range(100):
        if len(run_folders()) == count:
            return
        await asyncio.sleep(0.1)
    fail("%d run folders, expected %d" % (len(run_folders()), count))


# A key for the witness moves it from the title to the first introduction page.
async def witness_goes_on(witness, number):
    await witness.send(key(number, b" "))
    while (message := await next_message(witness))[0] in (*SCREEN_TEXTS, TAKEN, HEARTBEAT):
        pass
    if message[0] != PICTURE:
        fail("the witness run did not go on")


# A raw connection that shakes hands, then sends bytes that are no WebSocket
# frame a client may send; true when the server closes it.
async def broken_frame(frame):
    host, port = base.replace("http://", "").split(":")
    reader, writer = await asyncio.open_connection(host, int(port))
    key = base64.b64encode(os.urandom(16)).decode()
    writer.write(("GET /run?token=%s HTTP/1.1\r\nHost: %s:%s\r\nOrigin: %s\r\n"
                  "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                  "Sec-WebSocket-Version: 13\r\n\r\n" % (token, host, port, origin, key)).encode())
    head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), TIMEOUT)
    if not head.startswith(b"HTTP/1.1 101"):
        fail("no WebSocket for the raw connection: %r" % head)
    writer.write(frame)
    try:
        while await asyncio.wait_for(reader.read(65536), TIMEOUT):
            pass
    finally:
        writer.close()


def program_in(folder):
    path = os.path.realpath(os.path.join(runs, folder))
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/cwd" % pid) == path and \
                    open("/proc/%s/comm" % pid).read().strip() == "launcher":
                return int(pid)
        except OSError:
            continue
    fail("no program runs in " + folder)


async def main():
    # The page and the WebSocket want the token, and nothing else is served.
    for path, want in [("/", 403), ("/?token=wrong", 403), ("/?token=" + token[:-1], 403),
                       ("/?token=" + token, 200), ("/other?token=" + token, 404),
                       ("/run?token=" + token, 426)]:
        status, body = http_status(path)
        if status != want:
            fail("GET %s gave %d, expected %d" % (path, status, want))
        if status == 200 and b"<canvas" not in body:
            fail("the page has no canvas")
    page_forms()

    witness = await new_run()
    await await_folders(1)
    (witness_folder,) = run_folders()
    await refused_with(403, socket_url.split("?")[0])
    await refused_with(403, socket_url.replace(token, "x" * len(token)))
    await refused_with(403, origin="http://elsewhere.example")
    await refused_with(403, origin=None)

    # Too large a message, a message of no known kind, and half a key record.
    for message, code in [(bytes([RECORDS]) + bytes(4000), 1009), (bytes([9, 1, 2]), 1008),
                          (bytes([RECORDS, 13]), 1008), (b"text", 1008)]:
        connection = await new_run()
        await connection.send(message)
        await closed_with(connection, code)
    # An unmasked frame and one with a reserved opcode.
    for frame in [b"\x82\x02\x01\x0d", b"\x83\x80\x00\x00\x00\x00"]:
        await broken_frame(frame)
    await await_folders(1)
    await witness_goes_on(witness, 1)

    # Three runs at most: the fourth page hears that the server is full, and no run starts.
    others = [await new_run(), await new_run()]
    await await_folders(3)
    started = open(log).read().count("started in")
    full = await connect()
    await full.send(bytes([HELLO]))
    message = await end_message(full)
    if message[0] != END or b"The lesson server is full" not in message:
        fail("past the cap the page got %r" % message[:80])
    await closed_with(full, 1000)
    if open(log).read().count("started in") != started:
        fail("a run was started past the cap")
    await await_folders(3)

    # Killing one run's program ends that run only, with its sentence.
    await close_tab(others[1])
    await await_folders(2)
    (victim_folder,) = set(run_folders()) - {witness_folder}
    os.kill(program_in(victim_folder), signal.SIGKILL)
    message = await end_message(others[0])
    if message[0] != END or message[2:] != b"The lesson program launcher stopped unexpectedly (killed).":
        fail("the killed run's page got %r" % message[:80])
    await closed_with(others[0], 1000)
    await await_folders(1)
    await witness_goes_on(witness, 2)
    await close_tab(witness)
    await await_folders(0)

    # Stopping the server ends the runs it has, and tells their pages.
    last = await new_run()
    await await_folders(1)
    os.kill(int(server), signal.SIGINT)
    message = await end_message(last)
    if message[2:] != b"The lesson server was stopped.":
        fail("a run's page got %r when the server stopped" % message[:80])


asyncio.run(main())
