"""Refusals and a flood of half-open connections: web_flood.py URL COUNT.

Malformed requests get their answers; then COUNT connections from this one
address each send part of a request and hold it, while a real browser loads
the page and plays.
"""
import asyncio
import resource
import socket
import sys
import time

from selenium.webdriver.common.action_chains import ActionChains

from chromium import chromium

url, count = sys.argv[1], int(sys.argv[2])
host, port = url.split("//")[1].split("/")[0].split(":")
port = int(port)
token = url.split("?token=")[1]
TIMEOUT = 10
FLOOD_TIME = 60

# The canvas is not all black once the title is drawn.
SHOWS_SOMETHING = """
const data = document.getElementById("screen").getContext("2d").getImageData(0, 0, 320, 200).data;
let lit = 0;
for (let at = 0; at < data.length; at += 4) lit += data[at] | data[at + 1] | data[at + 2] ? 1 : 0;
return lit;
"""


def fail(message):
    sys.exit("FAIL: " + message)


def answer_to(request):
    with socket.create_connection((host, port), timeout=TIMEOUT) as connection:
        connection.sendall(request)
        data = b""
        while chunk := connection.recv(65536):
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), body


def refusals():
    head_of = "Host: %s:%d\r\n" % (host, port)
    cases = [
        ("malformed", b"NOT HTTP AT ALL\r\n\r\n", "400"),
        ("unknown method", ("BREW /?token=%s HTTP/1.1\r\n%s\r\n" % (token, head_of)).encode(), "405"),
        ("headers too large", ("GET / HTTP/1.1\r\n%sX-Big: %s\r\n\r\n"
                               % (head_of, "a" * 20000)).encode(), "431"),
        ("WebSocket upgrade", ("GET /run?token=%s HTTP/1.1\r\n%sOrigin: http://%s:%d\r\n"
                               "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\n\r\n"
                               % (token, head_of, host, port)).encode(), "101"),
    ]
    for label, request, status in cases:
        if status == "101":
            with socket.create_connection((host, port), timeout=TIMEOUT) as connection:
                connection.sendall(request)
                head = connection.recv(65536).decode("latin-1")
            body = b""
        else:
            head, body = answer_to(request)
        if not head.startswith("HTTP/1.1 " + status):
            fail("%s: answered %r, expected %s" % (label, head.split("\r\n")[0], status))
        servers = [line for line in head.split("\r\n") if line.lower().startswith("server:")]
        if servers != ["Server: lessons"]:
            fail("%s: the Server header is not the server's own name: %r" % (label, servers))
        if status != "101" and body.count(b"\n") != 1:
            fail("%s: the body is not one line: %r" % (label, body))


async def flood(held, done):
    deadline = time.monotonic() + FLOOD_TIME
    partial = ("GET /?token=%s HTTP/1.1\r\nHost: %s:%d\r\n" % (token, host, port)).encode()
    while len(held) < count and time.monotonic() < deadline and not done.is_set():
        try:
            reader, writer = await asyncio.open_connection(host, port)
        except OSError:
            await asyncio.sleep(0.01)
            continue
        writer.write(partial)
        held.append(writer)


def load_and_play(results):
    driver = chromium(".")
    try:
        started = time.monotonic()
        driver.get(url)
        results["load"] = time.monotonic() - started
        for _ in range(100):
            if driver.execute_script(SHOWS_SOMETHING):
                break
            time.sleep(0.1)
        else:
            fail("the page shows nothing during the flood")
        results["shown"] = time.monotonic() - started
        before = driver.execute_script(SHOWS_SOMETHING)
        ActionChains(driver).send_keys(" ").perform()
        for _ in range(100):
            if driver.execute_script(SHOWS_SOMETHING) != before:
                return
            time.sleep(0.1)
        fail("a key during the flood changed nothing on the page")
    finally:
        driver.quit()


async def main():
    # The flood's own sockets need descriptors beyond the common soft limit of 1 024.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < count + 256:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    refusals()
    held, done, results = [], asyncio.Event(), {}
    attack = asyncio.create_task(flood(held, done))
    while len(held) < count // 2 and not attack.done():
        await asyncio.sleep(0.05)
    try:
        await asyncio.to_thread(load_and_play, results)
    finally:
        done.set()
        await attack
        for writer in held:
            writer.close()
    print("page load during %d half-open connections: %.3f s (picture after %.3f s)"
          % (len(held), results["load"], results["shown"]))


asyncio.run(main())
