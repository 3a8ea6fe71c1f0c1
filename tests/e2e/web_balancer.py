"""Two servers behind HAProxy: web_balancer.py URL ADMIN_SOCKET FOLDER...

URL is HAProxy's, with the servers' token; ADMIN_SOCKET is HAProxy's admin socket;
each FOLDER holds a server's server.err, server.pid and runs/, where key-log, the
program served, appends each key it gets to keys.txt in its run's folder. The
servers are named in HAProxy as their folders are. At the end the first is
killed for good.
"""
import asyncio
import glob
import os
import signal
import socket
import sys
import time
import urllib.request

import websockets

from web_client import GONE, TIMEOUT, await_taken, await_true, gone, greet, key, keys_in, run_client

url, admin, servers = sys.argv[1], sys.argv[2], sys.argv[3:]
base = url.split("?")[0].rstrip("/")
address = base.replace("http://", "ws://") + "/run?" + url.split("?")[1]


def fail(message):
    sys.exit("FAIL: " + message)


def runs(server):
    return glob.glob(os.path.join(server, "runs", "lessons-web-*", "lessons-run-*"))


def load_page():
    """Loads the page as a browser does; returns the cookie HAProxy set."""
    with urllib.request.urlopen(url, timeout=TIMEOUT) as answer:
        cookie = answer.headers.get("Set-Cookie", "")
    if not cookie.startswith("lessons-server="):
        fail("HAProxy set no cookie on the page: %r" % cookie)
    return cookie.split(";")[0]


def tell_haproxy(command):
    with socket.socket(socket.AF_UNIX) as admin_socket:
        admin_socket.connect(admin)
        admin_socket.sendall(command.encode() + b"\n")
        return b"".join(iter(lambda: admin_socket.recv(4096), b"")).decode()


async def open_connection(cookie):
    return await websockets.connect(address, origin=base, extra_headers={"Cookie": cookie},
                                    open_timeout=TIMEOUT, ping_interval=None)


async def open_run(cookie, secret=""):
    connection = await open_connection(cookie)
    return (connection, *await greet(connection, secret))


async def type_key(connection, number, letter):
    await connection.send(key(number, letter))
    await await_taken(connection, number)


async def main():
    # Two pages: round robin gives each a server of its own, and its cookie names it.
    pages = []
    for letter in b"ab":
        cookie = load_page()
        connection, secret, _ = await open_run(cookie)
        await type_key(connection, 1, bytes([letter]))
        pages.append([cookie, connection, secret, bytes([letter])])
    held = [cookie.split("=")[1] for cookie, *_ in pages]
    if sorted(held) != sorted(servers):
        fail("the pages' cookies name %s, expected one each of %s" % (held, servers))
    for server in servers:
        if len(runs(server)) != 1:
            fail("server %s holds %d runs, expected 1" % (server, len(runs(server))))

    # HAProxy cuts every connection; each page comes back to its own run.
    for server in servers:
        tell_haproxy("shutdown sessions server consoles/" + server)
    for page in pages:
        cookie, connection, secret, typed = page
        try:
            await asyncio.wait_for(connection.wait_closed(), TIMEOUT)
        except asyncio.TimeoutError:
            fail("HAProxy did not cut the connection")
        connection, again, taken = await open_run(cookie, secret)
        if again != secret or taken != 1:
            fail("the page came back to a run with %r and %d keys taken" % (again, taken))
        await type_key(connection, 2, b"z")
        page[1], page[3] = connection, typed + b"z"
    for server, (cookie, connection, secret, typed) in zip(held, pages):
        (folder,) = runs(server)
        await await_true(lambda: keys_in(folder) == typed,
                         "server %s's run got %r, expected %r" % (server, keys_in(folder), typed))
        with open(os.path.join(server, "server.err")) as log:
            if "resumed" not in log.read():
                fail("server %s's log does not say its run resumed" % server)
        await connection.close()

    # The first server dies for good: its page, sent on to the other, is told so.
    cookie, _, secret, _ = pages[0]
    with open(os.path.join(servers[0], "server.pid")) as pid:
        os.kill(int(pid.read()), signal.SIGKILL)
    start = time.monotonic()
    while True:
        try:
            connection = await open_connection(cookie)
            break
        except (OSError, websockets.exceptions.WebSocketException, asyncio.TimeoutError):
            if time.monotonic() - start > 20:
                fail("HAProxy sent the page of the dead server nowhere")
            await asyncio.sleep(0.1)
    answering = time.monotonic()
    sentence = await gone(connection, secret)
    told = time.monotonic() - answering
    if sentence != GONE:
        fail("the page of the dead server was told %r" % sentence)
    if told > 5:
        fail("the page of the dead server was told after %.1f s" % told)
    print("the page of a server gone for good was told so %.2f s after a server answered" % told)
    # "Start again" starts a fresh run, on the server that is left.
    before = len(runs(servers[1]))
    connection, fresh, taken = await open_run(cookie)
    if fresh == secret or taken != 0 or len(runs(servers[1])) != before + 1:
        fail("starting again did not start a fresh run on the server that is left")
    await connection.close()

run_client(main())
