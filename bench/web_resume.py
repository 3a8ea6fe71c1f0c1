"""The figures of a web run that outlives its connection, each beside its goal: typing
again after a 5 s cut of the network (headless Chromium), bytes to restore the menu on
reconnect, keys lost or doubled over 100 random cuts, how soon the server notices a
connection gone silent, and the memory of runs kept for resume against connected ones.

usage: web_resume.py BUILD_DIR LESSON_FOLDER [RUNS] [IDLE_RUNS]

Runs with Debian's python3, which has python3-selenium and python3-websockets. The cuts
are made by a TCP relay in front of the server (tests/e2e/cut_proxy.py)."""

import asyncio
import collections
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import proc_usage
from figures import cell, markdown_table

E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "e2e")
sys.path.insert(0, E2E)
from cut_proxy import CutProxy  # noqa: E402
from web_client import (HELLO, PICTURE, RUN_PATH, SCREEN_CHANGES, SCREEN_TEXTS, TAKEN,  # noqa: E402
                        WELCOME, key, keys_in, parts, server_user, take_screen_text)

TIMEOUT = 15
CUT_SECONDS = 5


def fail(message):
    raise RuntimeError(message)


class Server:
    """console --web on a free loopback port, in a scratch folder of its own, serving
    PROGRAM from the lesson folder; its log is kept."""

    def __init__(self, console, folder, scratch, program="./launcher", *options):
        self.runs = tempfile.mkdtemp(dir=scratch)
        self.log = os.path.join(self.runs, "server.err")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(
                [*server_user(self.runs), console, "--web", "127.0.0.1:0", *options, program],
                cwd=folder,
                stdout=subprocess.PIPE, stderr=log,
                # Its class records in its own folder too, which its user can write.
                env=dict(os.environ, TMPDIR=self.runs, XDG_STATE_HOME=self.runs),
                text=True)
        found = re.search(r"http://\S+", self.process.stdout.readline())
        if not found:
            self.process.kill()
            fail("the web server did not start")
        self.url = found[0]
        self.port = int(self.url.rsplit(":", 1)[1].strip("/"))

    def folders(self):
        found = []
        for parent, names, _ in os.walk(self.runs):
            found += [os.path.join(parent, name) for name in names
                      if name.startswith("lessons-run-")]
        return found

    def logged(self, words):
        with open(self.log) as log:
            return log.read().count(words)

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        self.process.wait(timeout=30)


def wait_for(check, what, seconds=TIMEOUT, every=0.005):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(every)
    fail(what)


class Page:
    """What a page does, over python3-websockets: the run's secret, numbered keys kept
    until taken and sent again after a reconnect, and the screen's text as rows."""

    def __init__(self, port, source="127.0.0.1"):
        self.base = "http://127.0.0.1:%d" % port
        self.source = source  # the loopback address the page connects from
        self.secret, self.number, self.taken = "", 0, 0
        self.waiting = []  # (number, message) not yet taken
        self.rows = {}
        self.connection = None

    async def connect(self):
        import websockets
        self.connection = await websockets.connect(
            self.base.replace("http://", "ws://") + RUN_PATH, origin=self.base, max_size=None,
            open_timeout=TIMEOUT, ping_interval=None, local_addr=(self.source, 0))
        await self.connection.send(bytes([HELLO]) + self.secret.encode())
        welcome = await asyncio.wait_for(self.connection.recv(), TIMEOUT)
        if welcome[0] != WELCOME:
            fail("the run's first message is not its welcome")
        self.secret = welcome[5:].decode()
        self.taken = int.from_bytes(welcome[1:5], "big")
        self.waiting = [(n, m) for n, m in self.waiting if n > self.taken]
        for _, message in self.waiting:
            await self.connection.send(message)

    async def type(self, text):
        self.number += 1
        message = key(self.number, text)
        self.waiting.append((self.number, message))
        await self.connection.send(message)

    def took(self, message):
        if message[0] == TAKEN:
            self.taken = int.from_bytes(message[1:5], "big")
            self.waiting = [(n, m) for n, m in self.waiting if n > self.taken]
        elif message[0] in SCREEN_TEXTS:
            take_screen_text(message, self.rows)

    async def read_until(self, check, seconds=TIMEOUT):
        async def read():
            while not check():
                for part in parts(await self.connection.recv()):
                    self.took(part)
        await asyncio.wait_for(read(), seconds)

    def text(self):
        return "\n".join(self.rows.get(row, "") for row in range(25))


def typing_after_cut(console, folder, scratch, runs):
    """Seconds from the network's return after a 5 s cut until the keys typed during the
    cut, and one typed as it returns, have reached the program, in Chromium."""
    from chromium import chromium
    from selenium.webdriver.common.action_chains import ActionChains
    server = Server(console, folder, scratch, "./key-log")
    proxy = CutProxy(server.port)
    driver = chromium(scratch)
    try:
        driver.get("http://127.0.0.1:%d/" % proxy.port)
        wait_for(lambda: driver.execute_script("return sessionStorage.getItem('lessons.run')"),
                 "the page got no secret")
        (run,) = server.folders()
        typed = b""
        seconds = []
        for _ in range(runs):
            proxy.cut()
            for letter in b"abcde":
                ActionChains(driver).send_keys(chr(letter)).perform()
                typed += bytes([letter])
                time.sleep(CUT_SECONDS / 5)
            proxy.mend()
            back = time.monotonic()
            ActionChains(driver).send_keys("f").perform()
            typed += b"f"
            wait_for(lambda: keys_in(run) == typed, "the keys typed in a cut did not arrive")
            seconds.append(time.monotonic() - back)
        return seconds
    finally:
        driver.quit()
        proxy.close()
        server.stop()


async def walk_to_menu(page):
    """Takes the launcher of a connected page to its menu, drawn whole: the title and
    both introduction pages take a key each once they have drawn."""
    deadline = time.monotonic() + 60
    while "Your choice?" not in page.text():
        if time.monotonic() > deadline:
            fail("the launcher did not reach the menu")
        await page.type(b" ")
        try:
            await page.read_until(lambda: "Your choice?" in page.text(), 2)
        except asyncio.TimeoutError:
            pass
    await quiet(page, 1)


async def quiet(page, seconds):
    """Reads whatever comes for `seconds`: what a change sends has come by then."""
    try:
        await page.read_until(lambda: False, seconds)
    except asyncio.TimeoutError:
        pass


async def restore_bytes(console, folder, scratch, runs):
    """Bytes from the server, through the relay, from a reconnect's first byte until the
    menu's whole picture and text are back: the handshake's answer, the welcome, the
    picture and the text, compressed as the client offers."""
    server = Server(console, folder, scratch)
    proxy = CutProxy(server.port)
    page = Page(proxy.port)
    try:
        await page.connect()
        await walk_to_menu(page)
        sizes = []
        for _ in range(runs):
            proxy.cut()
            proxy.mend()
            before = proxy.to_client
            page.rows = {}
            await page.connect()
            got = set()

            def whole():
                return {PICTURE, SCREEN_CHANGES} <= got

            async def read():
                while not whole():
                    for message in parts(await page.connection.recv()):
                        got.add(message[0])
                        page.took(message)
            await asyncio.wait_for(read(), TIMEOUT)
            if "Your choice?" not in page.text():
                fail("the menu's text did not come back")
            sizes.append(proxy.to_client - before)
        await page.connection.close()
        return sizes
    finally:
        proxy.close()
        server.stop()


async def keys_over_cuts(console, folder, scratch, seed):
    """Keys lost and keys doubled when 1000 keys are typed over 100 cuts at random moments."""
    server = Server(console, folder, scratch, "./key-log")
    proxy = CutProxy(server.port)
    rng = random.Random(seed)
    page = Page(proxy.port)
    try:
        await page.connect()
        (run,) = server.folders()
        typed = b""
        cut_at = sorted(rng.sample(range(1, 1000), 100))
        while len(typed) < 1000:
            for _ in range(rng.randint(1, 5)):
                letter = bytes([ord("a") + len(typed) % 26])
                typed += letter
                try:
                    await page.type(letter)
                except Exception:
                    pass  # the cut already closed it: the key waits for the reconnect
                if cut_at and len(typed) >= cut_at[0]:
                    cut_at.pop(0)
                    await asyncio.sleep(rng.choice([0, 0, 0.002, 0.01]))
                    proxy.cut()
                    proxy.mend()
                    await page.connect()
            await page.read_until(lambda: page.taken >= page.number)
            # The program's keyboard buffer is short: it takes these before more come.
            deadline = time.monotonic() + TIMEOUT
            while len(keys_in(run)) < len(typed) and time.monotonic() < deadline:
                await asyncio.sleep(0.005)
        await asyncio.sleep(0.2)
        got = collections.Counter(keys_in(run))
        want = collections.Counter(typed)
        return sum((want - got).values()), sum((got - want).values())
    finally:
        proxy.close()
        server.stop()


def silent_drop(console, folder, scratch, result):
    """Seconds from a connection that stops answering until the server logs it lost."""
    async def measure():
        server = Server(console, folder, scratch, "./key-log")
        try:
            page = Page(server.port)
            await page.connect()
            start = time.monotonic()
            page.connection.transport.pause_reading()
            while not server.logged("lost its connection"):
                if time.monotonic() - start > 60:
                    fail("the silent connection was not noticed in 60 s")
                await asyncio.sleep(0.005)
            result.append(time.monotonic() - start)
            page.connection.transport.abort()
        finally:
            server.stop()
    asyncio.run(measure())


async def kept_memory(console, folder, scratch, count):
    """Memory per run, host and program, with its page connected and idle at the title,
    then with its connection lost and the run kept for resume: RSS and PSS, in KB, and
    what the server holds beyond its start."""
    # The pages all come from the relay's one address, and the server keeps at most an
    # eighth of its --max-runs waiting for their page from one address: places enough
    # that every run is kept.
    server = Server(console, folder, scratch, "./launcher", "--max-runs", str(8 * count + 10))
    proxy = CutProxy(server.port)
    try:
        before = proc_usage.pss_kb(server.process.pid)
        pages = [Page(proxy.port) for _ in range(count)]
        for page in pages:
            await page.connect()
        readers = [asyncio.ensure_future(page.read_until(lambda: False, 3600)) for page in pages]
        await asyncio.sleep(8)

        def measure():
            server_pid = server.process.pid
            runs = [pid for pid in proc_usage.descendants(server_pid) if pid != server_pid]
            if len(runs) < 2 * count:
                fail("only %d of the %d runs started" % (len(runs) // 2, count))
            return (sum(proc_usage.rss_kb(pid) for pid in runs) / count,
                    sum(proc_usage.pss_kb(pid) for pid in runs) / count,
                    (proc_usage.pss_kb(server.process.pid) - before) / count)
        connected = measure()
        proxy.cut()
        await asyncio.gather(*readers, return_exceptions=True)
        wait_for(lambda: server.logged("lost its connection") == count,
                 "the server did not see every connection go")
        await asyncio.sleep(1)
        kept = measure()
        return connected, kept
    finally:
        proxy.close()
        server.stop()


def main():
    build, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    console = os.path.join(build, "bin", "console")
    with tempfile.TemporaryDirectory() as scratch:
        served = os.path.join(scratch, "lessons")
        shutil.copytree(folder, served, symlinks=True)
        shutil.copy(os.path.join(build, "tests", "key-log"), served)
        # The one 30-second wait runs beside the other figures.
        silent = []
        silent_thread = threading.Thread(target=silent_drop,
                                         args=(console, served, scratch, silent))
        silent_thread.start()
        print("web resume: typing after %d cuts of 5 s, in Chromium" % runs, file=sys.stderr,
              flush=True)
        typing = typing_after_cut(console, served, scratch, runs)
        print("web resume: restoring the menu, keys over cuts, memory", file=sys.stderr,
              flush=True)
        restored = asyncio.run(restore_bytes(console, served, scratch, runs))
        losses = [asyncio.run(keys_over_cuts(console, served, scratch, seed))
                  for seed in range(runs)]
        connected, kept = asyncio.run(kept_memory(console, served, scratch, count))
        silent_thread.join()
    rows = [
        ("typing works again after the network returns, 5 s cut, s", cell(typing, 2),
         "max %.2f" % max(typing), "≤ 1"),
        ("bytes to restore the menu on reconnect, KB", cell([b / 1024 for b in restored], 2),
         "", "≤ 2"),
        ("keys lost / doubled over 100 random cuts of 1000 keys",
         " / ".join(str(sum(loss[i] for loss in losses)) for i in (0, 1)),
         "%d runs" % runs, "0"),
        ("silent connection noticed by the server, s", "%.2f" % silent[0], "one run", "≤ 30"),
        ("%d runs at the title, RSS per run (host + program), MB" % count,
         "connected %.2f, kept %.2f" % (connected[0] / 1024, kept[0] / 1024), "",
         "kept ≤ connected"),
        ("the same, PSS per run with the server's growth, MB",
         "connected %.2f, kept %.2f" % ((connected[1] + connected[2]) / 1024,
                                        (kept[1] + kept[2]) / 1024),
         "server %.0f KB a run, then %.0f" % (connected[2], kept[2]), "kept ≤ connected"),
    ]
    print(markdown_table(("figure", "median (min–max)", "", "goal"), rows))


if __name__ == "__main__":
    main()
