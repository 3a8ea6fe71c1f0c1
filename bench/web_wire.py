"""The web backend's bytes on the wire, counted by a relay on loopback in front of
the server (tests/e2e/cut_proxy.py): the page, as a browser that accepts gzip asks
for it, and its reload; from connecting to the launcher's menu, page included; and
per key typed at the name prompt. Each beside its goal.

usage: web_wire.py BUILD_DIR LESSON_FOLDER

The client is python3-websockets, offering permessage-deflate as a browser does.
The bytes are those the server sends, TCP payload: HTTP, WebSocket frames."""

import asyncio
import http.client
import os
import statistics
import sys
import tempfile
import time

from figures import markdown_table
from web_resume import Page, Server, fail, quiet, walk_to_menu

E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "e2e")
sys.path.insert(0, E2E)
from cut_proxy import CutProxy  # noqa: E402
from web_client import NUMBERED  # noqa: E402

BROWSER_HEADERS = {"Accept": "text/html,application/xhtml+xml,*/*;q=0.8",
                   "Accept-Encoding": "gzip, deflate, br"}
LETTER, BACKSPACE = (ord("a"), 30), (8, 14)  # key records: character code, scan code
SETTLE_SECONDS = 0.1


def counted(proxy, action):
    """What `action` returns, and the bytes the relay passed to the client meanwhile."""
    before = proxy.to_client
    result = action()
    time.sleep(SETTLE_SECONDS)
    return result, proxy.to_client - before


def fetch_page(port, headers):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
    try:
        connection.request("GET", "/", headers=headers)
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    finally:
        connection.close()


def page_figures(proxy):
    (status, headers, body), page_bytes = counted(
        proxy, lambda: fetch_page(proxy.port, BROWSER_HEADERS))
    if status != 200:
        fail("the page's answer is %d" % status)
    again = dict(BROWSER_HEADERS)
    for validator, condition in (("ETag", "If-None-Match"),
                                 ("Last-Modified", "If-Modified-Since")):
        if validator in headers:
            again[condition] = headers[validator]
    (status_again, _, body_again), reload_bytes = counted(
        proxy, lambda: fetch_page(proxy.port, again))
    return {"page": page_bytes, "encoding": headers.get("Content-Encoding", "none"),
            "reload": reload_bytes, "reload_body": len(body_again),
            "reload_status": status_again, "validated": len(again) > len(BROWSER_HEADERS)}


async def send_key(page, record):
    page.number += 1
    message = bytes([NUMBERED]) + page.number.to_bytes(4, "big") + bytes([1, *record])
    await page.connection.send(message)
    await page.read_until(lambda: page.taken >= page.number)
    await quiet(page, SETTLE_SECONDS)


async def typing_figures(proxy, page_bytes):
    page = Page(proxy.port)
    before = proxy.to_client
    await page.connect()
    await walk_to_menu(page)
    menu_bytes = page_bytes + proxy.to_client - before
    await page.type(b"b")
    await page.read_until(lambda: "What is your name" in page.text())
    await quiet(page, 1)
    sizes = []
    for _ in range(4):
        for record in [LETTER] * 10 + [BACKSPACE] * 10:
            before = proxy.to_client
            await send_key(page, record)
            sizes.append(proxy.to_client - before)
    await page.connection.close()
    return menu_bytes, sizes


def main():
    build, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    console = os.path.join(build, "bin", "console")
    with tempfile.TemporaryDirectory() as scratch:
        server = Server(console, folder, scratch)
        proxy = CutProxy(server.port)
        try:
            page = page_figures(proxy)
            menu_bytes, sizes = asyncio.run(typing_figures(proxy, page["page"]))
        finally:
            proxy.close()
            server.stop()
    reload_how = ("status %d, %d B of page" % (page["reload_status"], page["reload_body"])
                  if page["validated"] else "no validator given")
    rows = [
        ("the page on the wire, KB (Content-Encoding: %s)" % page["encoding"],
         "%.1f" % (page["page"] / 1024), "≤ 8"),
        ("its reload with the validator it was given, B", "%d (%s)" % (page["reload"], reload_how),
         "0 B of page"),
        ("from connecting to the menu, page included, KB", "%.1f" % (menu_bytes / 1024),
         "(no goal)"),
        ("per key at the name prompt (%d keys, letters and Backspace), B: mean; median (min–max)"
         % len(sizes), "%.1f; %d (%d–%d)" % (statistics.mean(sizes), statistics.median(sizes),
                                             min(sizes), max(sizes)), "≤ 60"),
    ]
    print(markdown_table(("figure", "this run", "goal"), rows))


if __name__ == "__main__":
    main()
