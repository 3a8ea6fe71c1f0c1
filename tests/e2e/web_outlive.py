"""A run outlives a crash of its server and an upgrade: web_outlive.py CONSOLE RUNTIME.

Servers of key-log, which shows "Keys:" and appends each key it gets to
keys.txt in its run's folder, are started as the service is, on the runtime
folder RUNTIME, from the program file CONSOLE, which the upgrade replaces as a
package does; or, where UPGRADE names a shell command, that command upgrades
and reloads the server, whose process id it finds in SERVER_PID. RUNS, 40
where it is not set, is how many runs type. This script is its runs' subreaper, as systemd is the
service's: the hosts a dead server leaves are its children.
"""
import asyncio
import ctypes
import os
import re
import signal
import subprocess
import sys
import time

import websockets

from web_client import (RUN_PATH, SCREEN_TEXTS, TAKEN, TIMEOUT, WebClientError, await_true, greet,
                        key, keys_in, messages, run_client, server_user)

console, runtime = sys.argv[1], sys.argv[2]
upgrade = os.environ.get("UPGRADE")
RUNS = int(os.environ.get("RUNS", "40"))
# Long enough for a new server to start on a busy machine, short for the runs never taken back.
RESUME_MINUTES = 0.25
KEY_GAP = 0.05  # between a page's keys: slower than key-log takes them
PR_SET_CHILD_SUBREAPER = 36
# How long the pages have to come back and the runs to end: long enough for a
# machine busy with other tests; the figures printed are what counts.
DEADLINE = 60
refused = 0  # connections refused while pages came back
servers = []  # every server started, ended however the test ends


def fail(message):
    raise WebClientError(message)


class Server:
    def __init__(self, name, port=0):
        self.err = open(name + ".err", "w")
        out = name + ".out"
        environment = dict(os.environ, RUNTIME_DIRECTORY=runtime)
        with open(out, "w") as stdout:
            self.process = subprocess.Popen(
                server_user(runtime) + [console, "--web", "127.0.0.1:%d" % port, "--resume-minutes",
                                        str(RESUME_MINUTES), "./key-log"],
                stdout=stdout, stderr=self.err, env=environment)
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            with open(out) as file:
                found = re.search(r"http://[^ ]*", file.read())
            if found:
                self.url = found[0].rstrip("/")
                self.listening = time.monotonic()
                servers.append(self.process)
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.02)
        fail("server %s did not start: %s" % (name, open(name + ".err").read()))

    def port(self):
        return int(self.url.rsplit(":", 1)[1])


def folders():
    return {name for name in os.listdir(runtime) if name.startswith("lessons-run-")}


def left_over():
    return sorted(name for name in os.listdir(runtime) if name.startswith(("lessons-run-", "host-")))


# The processes started for the runtime folder: servers, hosts and programs.
def processes():
    mark = ("RUNTIME_DIRECTORY=" + runtime).encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as file:
                if mark in file.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


async def reap():
    while True:
        try:
            while os.waitpid(-1, os.WNOHANG)[0] > 0:
                pass
        except ChildProcessError:
            pass
        await asyncio.sleep(0.05)


class Page:
    """A page typing into its run one key at a time, coming back by its secret
    whenever its connection breaks, as the page's resume does."""

    def __init__(self, index):
        self.letters = bytes(range(ord("a"), ord("z") + 1))[index % 26:] * 400
        self.typed = b""
        self.number = 0
        self.unsent = []  # (number, letter) sent, not yet taken
        self.typing = True
        self.resumed = None  # when it first typed again after the last break
        self.screen_kept = False
        self.returns = 0  # the times it came back

    async def open(self, url, secret=""):
        address = url.replace("http://", "ws://") + RUN_PATH
        self.connection = await websockets.connect(address, origin=url, max_size=None,
                                                   open_timeout=TIMEOUT, ping_interval=None)
        self.secret, taken = await greet(self.connection, secret)
        return taken

    async def await_taken(self, number):
        async for message in messages(self.connection):
            if message[0] in SCREEN_TEXTS and b"Keys:" in message:
                self.screen_kept = True
            if message[0] == TAKEN and int.from_bytes(message[1:5], "big") >= number:
                return

    async def come_back(self, url):
        """Opens the run again by its secret and sends the keys it did not take; returns
        the last key number it took."""
        deadline = time.monotonic() + DEADLINE
        while time.monotonic() < deadline:
            try:
                taken = await self.open(url, self.secret)
                break
            except ConnectionRefusedError:
                global refused
                refused += 1
                await asyncio.sleep(0.1)
            except (OSError, websockets.exceptions.WebSocketException, asyncio.TimeoutError):
                await asyncio.sleep(0.1)
        else:
            fail("a page did not come back to its run within %d s" % DEADLINE)
        self.unsent = [(n, t) for n, t in self.unsent if n > taken]
        self.screen_kept = False
        self.returns += 1
        for n, t in self.unsent:
            await self.connection.send(key(n, t))
        self.resumed = None
        return taken

    async def type(self, url):
        while self.typing:
            self.number += 1
            letter = self.letters[self.number - 1:self.number]
            self.typed += letter
            self.unsent.append((self.number, letter))
            sent = False
            while True:
                try:
                    if not sent:
                        sent = True
                        await self.connection.send(key(self.number, letter))
                    await asyncio.wait_for(self.await_taken(self.number), TIMEOUT)
                    break
                except (websockets.exceptions.ConnectionClosed, OSError, asyncio.TimeoutError):
                    # The run may have taken the key before its "taken" was lost
                    # with the server: the welcome says so, and no other comes.
                    if await self.come_back(url) >= self.number:
                        break
            self.unsent = []
            if self.resumed is None:
                self.resumed = time.monotonic()
            await asyncio.sleep(KEY_GAP)


def still_typing(typing):
    """True while no page's typing has failed; raises the failure of one that has."""
    for task in typing:
        if task.done() and task.exception():
            raise task.exception()
    return True


async def await_keys(pages):
    for page in pages:
        await await_true(lambda: keys_in(os.path.join(runtime, page.folder)) == page.typed,
                         "run %s has keys %r, typed %r" % (
                             page.folder, keys_in(os.path.join(runtime, page.folder))[-20:],
                             page.typed[-20:]))


async def main():
    reaper = asyncio.ensure_future(reap())
    first = Server("first")
    pages = []
    for index in range(RUNS):
        before = folders()
        page = Page(index)
        await page.open(first.url)
        await await_true(lambda: len(folders() - before) == 1, "no folder for a new run")
        (page.folder,) = folders() - before
        pages.append(page)
    typing = [asyncio.ensure_future(page.type(first.url)) for page in pages]
    await asyncio.sleep(1.5)

    # A crash: the runs wait, and a new server on the same folder and port takes them back.
    first.process.send_signal(signal.SIGKILL)
    await asyncio.sleep(0.5)
    second = Server("second", first.port())

    def typing_again():
        return sum(1 for page in pages if page.resumed and page.resumed > second.listening)

    await await_true(lambda: still_typing(typing) and typing_again() == RUNS, "%d of %d runs typed again after the new "
                     "server started" % (typing_again(), RUNS), seconds=DEADLINE)
    again = max(page.resumed for page in pages) - second.listening
    await asyncio.sleep(1.5)
    for page in pages:
        page.typing = False
    await asyncio.gather(*typing)
    await await_keys(pages)
    kept = sum(1 for page in pages if page.screen_kept)
    if kept != RUNS:
        fail("%d of %d runs came back to their screen" % (kept, RUNS))
    print("%d of %d runs went on after kill -9 of their server, each key once, in order; "
          "every page typed again %.2f s after the new server listened" % (RUNS, RUNS, again))

    # An upgrade: a newer program file, renamed into place, and the reload signal.
    global refused
    refused = 0
    for page in pages:
        page.typing = True
    typing = [asyncio.ensure_future(page.type(second.url)) for page in pages]
    await asyncio.sleep(1)
    returns = sum(page.returns for page in pages)
    reloaded = time.monotonic()
    if upgrade:
        subprocess.run(upgrade, shell=True, check=True, timeout=DEADLINE,
                       env=dict(os.environ, SERVER_PID=str(second.process.pid)))
    else:
        with open(console, "rb") as old, open(console + ".new", "wb") as new:
            new.write(old.read() + b"\0")
        os.chmod(console + ".new", 0o755)
        os.rename(console + ".new", console)
        # As the service's reload does it.
        subprocess.run([console, "--web-reload", str(second.process.pid)], check=True,
                       timeout=TIMEOUT)

    def typing_since():
        return sum(1 for page in pages if page.resumed and page.resumed > reloaded)

    await await_true(lambda: still_typing(typing) and typing_since() == RUNS, "%d of %d runs typed again after the reload" % (
        typing_since(), RUNS), seconds=DEADLINE)
    again = max(page.resumed for page in pages) - reloaded
    await asyncio.sleep(1)
    for page in pages:
        page.typing = False
    await asyncio.gather(*typing)
    await await_keys(pages)
    if os.stat("/proc/%d/exe" % second.process.pid).st_ino != os.stat(console).st_ino:
        fail("the server runs the old program file after the reload")
    if refused:
        fail("%d connections were refused during the reload" % refused)
    if sum(page.returns for page in pages) < returns + RUNS:
        fail("not every page's connection was handed to the new program")
    print("%d of %d runs went on through an upgrade, each key once, in order, no connection "
          "refused; every page typed again %.2f s after the signal" % (RUNS, RUNS, again))

    # Runs no server takes back end after the resume limit, and nothing of them stays.
    second.process.send_signal(signal.SIGKILL)
    start = time.monotonic()
    await await_true(lambda: not processes() and not left_over(),
                     "runs never taken back left %s, and processes %s" % (left_over(), processes()),
                     seconds=RESUME_MINUTES * 60 + DEADLINE)
    if time.monotonic() - start < RESUME_MINUTES * 60 - 1:
        fail("runs never taken back ended before the resume limit")
    print("runs never taken back ended %.1f s after their server" % (time.monotonic() - start))

    # A stop ends every run, taken back or not, and leaves no process and no folder.
    third = Server("third")
    for page in pages[:5]:
        await page.open(third.url)
        await page.connection.send(key(1, b"x"))
        await asyncio.wait_for(page.await_taken(1), TIMEOUT)
    third.process.send_signal(signal.SIGKILL)
    await asyncio.sleep(0.2)
    fourth = Server("fourth", third.port())
    for page in pages[:5]:
        await page.open(fourth.url, page.secret)
    await Page(0).open(fourth.url)
    fourth.process.send_signal(signal.SIGTERM)
    fourth.process.wait(TIMEOUT)
    await await_true(lambda: not processes() and not left_over(),
                     "a stop left %s, and processes %s" % (left_over(), processes()))
    reaper.cancel()


async def main_ending_servers():
    try:
        await main()
    finally:
        for process in servers:
            if process.poll() is None:
                process.kill()


if __name__ == "__main__":
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    run_client(main_ending_servers())
