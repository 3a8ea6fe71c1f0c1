"""Two servers behind HAProxy: web_balancer.py URL ADMIN_SOCKET FOLDER...

URL is HAProxy's, with the servers' token; ADMIN_SOCKET is HAProxy's admin socket;
each FOLDER holds a server's server.err and runs/, where key-log, the program
served, appends each key it gets to keys.txt in its run's folder. The servers
are named in HAProxy as their folders are.
"""
import asyncio
import glob
import os
import socket
import sys
import urllib.request

import websockets

url, admin, servers = sys.argv[1], sys.argv[2], sys.argv[3:]
base = url.split("?")[0].rstrip("/")
address = base.replace("http://", "ws://") + "/run?" + url.split("?")[1]
TIMEOUT = 10
HELLO, NUMBERED = 16, 17
WELCOME, TAKEN = 16, 17


def fail(message):
    sys.exit("FAIL: " + message)


def runs(server):
    return glob.glob(os.path.join(server, "runs", "lessons-web-*", "lessons-run-*"))


def keys_in(folder):
    try:
        with open(os.path.join(folder, "keys.txt"), "rb") as file:
            return file.read()
    except FileNotFoundError:
        return b""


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


async def open_run(cookie, secret=""):
    connection = await websockets.connect(address, origin=base, extra_headers={"Cookie": cookie},
                                          open_timeout=TIMEOUT, ping_interval=None)
    await connection.send(bytes([HELLO]) + secret.encode())
    message = await asyncio.wait_for(connection.recv(), TIMEOUT)
    if message[0] != WELCOME:
        fail("the run's first message is %r, not its welcome" % message[:20])
    return connection, message[5:].decode(), int.from_bytes(message[1:5], "big")


async def type_key(connection, number, letter):
    await connection.send(bytes([NUMBERED]) + number.to_bytes(4, "big") + bytes([2]) + letter)

    async def taken():
        async for message in connection:
            if message[0] == TAKEN and int.from_bytes(message[1:5], "big") >= number:
                return
    await asyncio.wait_for(taken(), TIMEOUT)


async def await_true(check, what):
    for _ in range(200):
        if check():
            return
        await asyncio.sleep(0.05)
    fail(what)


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

asyncio.run(main())
