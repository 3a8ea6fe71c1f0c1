"""The figures of the teacher's page, each beside its goal: a student's key to the teacher's
thumbnail, the bytes per second to a teacher's page watching STUDENTS students typing at
5 keys a second on the launcher's name screen.

usage: web_teacher.py BUILD_DIR LESSON_FOLDER [RUNS] [STUDENTS]

Runs with Debian's python3, which has python3-websockets; every client offers
permessage-deflate, as Chromium does. The teacher's bytes are counted by a TCP relay in
front of the server (tests/e2e/cut_proxy.py), the handshake's answer among them."""

import asyncio
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import websockets

from figures import markdown_table

E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "e2e")
sys.path.insert(0, E2E)
from cut_proxy import CutProxy  # noqa: E402
from web_client import (CLASS_PICTURE, CLASS_RUN, NUMBERED, PICTURE, RECORDS, TEXT, greet,
                        key, messages, server_user)  # noqa: E402

TIMEOUT = 60
TYPING_SECONDS = 10
KEYS_A_SECOND = 5
# Letters, then as many rubbed out with Backspace (its character and scan code), so the
# name never fills its field.
BACKSPACE = bytes([RECORDS, 8, 0x0E])
TYPED = [bytes([TEXT]) + letter for letter in [b"a", b"b", b"c", b"d", b"e"]] + [BACKSPACE] * 5


def fail(message):
    raise RuntimeError(message)


class Class:
    """What a teacher's connection has seen of each run: where it is and when its
    thumbnail last changed."""

    def __init__(self):
        self.where = {}
        self.pictures = {}  # run -> the moments its thumbnail changed
        self.order = []

    async def read(self, connection):
        async for message in connection:
            number = int.from_bytes(message[1:5], "big")
            if message[0] == CLASS_RUN:
                if number not in self.where:
                    self.order.append(number)
                self.where[number] = message[6:].decode().split("\n")[0]
            elif message[0] == CLASS_PICTURE:
                self.pictures.setdefault(number, []).append(time.monotonic())


async def await_where(seen, number, where):
    end = time.monotonic() + TIMEOUT
    while seen.where.get(number) != where:
        if time.monotonic() > end:
            fail("run %d stays at %r" % (number, seen.where.get(number)))
        await asyncio.sleep(0.05)


async def student(url, seen, index, start, latencies):
    """Walks the launcher to the name screen, waits for `start`, then types."""
    origin = url.rstrip("/").replace("ws://", "http://")
    async with websockets.connect(url + "run", origin=origin) as connection:
        await greet(connection)
        own = []
        drain = asyncio.ensure_future(drain_all(connection, own))
        while len(seen.order) <= index:
            await asyncio.sleep(0.05)
        number = seen.order[index]
        sent = 0
        while seen.where.get(number) != "menu":
            sent += 1
            await connection.send(key(sent, b" "))
            await asyncio.sleep(1)
        sent += 1
        await connection.send(key(sent, b"b"))
        await await_where(seen, number, "name")
        await start.wait()
        end = time.monotonic() + TYPING_SECONDS
        for typed in range(TYPING_SECONDS * KEYS_A_SECOND):
            if time.monotonic() > end:
                break
            sent += 1
            at = time.monotonic()
            await connection.send(bytes([NUMBERED]) + sent.to_bytes(4, "big") +
                                  TYPED[typed % len(TYPED)])
            latencies.append((number, at, own))
            await asyncio.sleep(1 / KEYS_A_SECOND)
        drain.cancel()


async def drain_all(connection, pictures):
    try:
        async for message in messages(connection):
            if message[0] == PICTURE:
                pictures.append(time.monotonic())
    except websockets.ConnectionClosed:
        pass


async def measure(url, proxy, students):
    seen = Class()
    teacher_url = url.replace("http://", "ws://").split("/teacher?")
    ws_base = teacher_url[0].replace("127.0.0.1:%d" % proxy.server_port,
                                     "127.0.0.1:%d" % proxy.port)
    origin = ws_base.replace("ws://", "http://")
    teacher = await websockets.connect(ws_base + "/teacher/watch?" + teacher_url[1], origin=origin)
    reader = asyncio.ensure_future(seen.read(teacher))
    start = asyncio.Event()
    keys = []
    walks = [asyncio.ensure_future(student(teacher_url[0] + "/", seen, index, start, keys))
             for index in range(students)]
    end = time.monotonic() + TIMEOUT * 2
    while sum(where == "name" for where in seen.where.values()) < students:
        if time.monotonic() > end:
            fail("the students did not reach the name screen: %r" % seen.where)
        await asyncio.sleep(0.1)
    await asyncio.sleep(1)
    before = proxy.to_client
    began = time.monotonic()
    start.set()
    await asyncio.gather(*walks)
    seconds = time.monotonic() - began
    sent = proxy.to_client - before
    await asyncio.sleep(0.5)
    reader.cancel()
    await teacher.close()
    delays, own_delays = [], []
    for number, at, own in keys:
        after = [moment for moment in seen.pictures.get(number, []) if moment >= at]
        if after:
            delays.append(after[0] - at)
        after = [moment for moment in own if moment >= at]
        if after:
            own_delays.append(after[0] - at)
    return sent / seconds / 1000, delays, own_delays


def start_server(console, folder, scratch):
    # Its runs and class records in a folder of its own, which a server started
    # as nobody, where this runs as root, can write.
    runs = tempfile.mkdtemp(dir=scratch)
    process = subprocess.Popen([*server_user(runs), console, "--web", "127.0.0.1:0",
                                "--max-runs", "100", "./launcher"], cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               env=dict(os.environ, TMPDIR=runs, XDG_STATE_HOME=runs))
    students_line = process.stdout.readline()
    teacher_line = process.stdout.readline()
    found = re.search(r"http://\S+/teacher\?\S+", teacher_line)
    if not re.search(r"http://\S+", students_line) or not found:
        process.kill()
        fail("the web server did not start")
    return process, found[0]


def main():
    build, folder = sys.argv[1:3]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    students = int(sys.argv[4]) if len(sys.argv) > 4 else 40
    console = os.path.abspath(os.path.join(build, "bin", "console"))
    rates, delays, own_delays = [], [], []
    for _ in range(runs):
        with tempfile.TemporaryDirectory() as scratch:
            process, url = start_server(console, folder, scratch)
            port = int(re.search(r":(\d+)/", url)[1])
            proxy = CutProxy(port)
            try:
                rate, run_delays, run_own = asyncio.run(measure(url, proxy, students))
            finally:
                proxy.close()
                process.send_signal(signal.SIGINT)
                process.wait(timeout=30)
            rates.append(rate)
            delays += run_delays
            own_delays += run_own
    delays.sort()
    rows = [
        ["a student's key → the teacher's thumbnail, median, ms",
         "%.0f (%d keys)" % (statistics.median(delays) * 1000, len(delays)), "≤ 250"],
        ["the same, 99th percentile / slowest, ms",
         "%.0f / %.0f" % (delays[len(delays) * 99 // 100] * 1000, delays[-1] * 1000), "≤ 1000"],
        ["beside it: the key → the student's own page, median, ms",
         "%.0f" % (statistics.median(own_delays) * 1000), ""],
        ["bytes per second to a teacher's page watching %d typing students, KB/s" % students,
         "%.1f (%.1f–%.1f)" % (statistics.median(rates), min(rates), max(rates)),
         "≤ 25"],
    ]
    print(markdown_table(["figure", "median (min–max)", "goal"], rows))


if __name__ == "__main__":
    main()
