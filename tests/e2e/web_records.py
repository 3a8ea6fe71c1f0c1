"""The class records of web runs through the launcher's lesson choice:
web_records.py CONSOLE LESSONS SCRATCH CASE,... [SERVER OPTIONS...]

Starts the servers itself, in SCRATCH, each serving the launcher from LESSONS with
TMPDIR and XDG_STATE_HOME in SCRATCH and the options given, and reads the
records with `console --records` and those options' --records-db and
--records-password-file. The cases: `lesson`, a lesson's row with the record's
exact fields and then its end; `resumed`, a run cut off, resumed and its
record written again gives one row; `killed`, a server killed with SIGKILL
just after a record is written leaves it in one row, whether it committed it
or the next server takes it back; `outlived`, a run in the service's runtime
folder outlives its server killed with SIGKILL, and its row, one, gets the end
the next server sees; `two`, two servers at once, their rows in
one list; `away`, a lesson goes on while the database is away (the shell
commands STOP_DATABASE and START_DATABASE), the teacher's download of the
records says at once that they cannot be read while a student's page still
loads, and the lesson's row is written once the database is back; `held`,
while the database holds the records' table (the shell commands HOLD_RECORDS,
which prints "held" once it does, and RELEASE_RECORDS), the teacher's download
waits for it off the server's loop, students' pages and runs are served
meanwhile, and the download fails once the read's time is up.
"""
import asyncio
import contextlib
import csv
import io
import os
import re
import signal
import subprocess
import sys
import time

import websockets

from web_client import (END, HELLO, NOBODY, NUMBERED, RECORDS, RUN_PATH, SCREEN_TEXTS, TIMEOUT,
                        WELCOME, WebClientError, key, parts, run_client, server_user, status_of,
                        take_screen_text)

console, lessons, scratch, cases = sys.argv[1:5]
options = sys.argv[5:]
ENTER = bytes([RECORDS, 13, 0x1C])
LESSON_SECONDS = 0.3
# More than a read of the records in PostgreSQL is given.
READ_SECONDS = 30
environment = dict(os.environ, XDG_STATE_HOME=os.path.join(scratch, "state"))
os.makedirs(environment["XDG_STATE_HOME"], exist_ok=True)
if os.geteuid() == 0:
    os.chown(environment["XDG_STATE_HOME"], NOBODY, NOBODY)


def fail(message):
    raise WebClientError(message)


def wait_for(check, what, seconds=TIMEOUT):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = check()
        if found:
            return found
        time.sleep(0.05)
    fail(what() if callable(what) else what)


class Server:
    """console --web on a free loopback port, with its run folders under `runs`, or in
    `runtime` as the service's, where its runs outlive it."""

    def __init__(self, runs, runtime=None):
        self.runs = runs
        os.makedirs(runs, exist_ok=True)
        self.log = os.path.join(runs, "server.err")
        served = dict(environment, TMPDIR=runs)
        if runtime:
            os.makedirs(runtime, exist_ok=True)
            served["RUNTIME_DIRECTORY"] = runtime
        with open(self.log, "a") as log:
            self.process = subprocess.Popen([*server_user(runtime or runs), console, "--web",
                                             "127.0.0.1:0", *options, "./launcher"], cwd=lessons,
                                            env=served, stdout=subprocess.PIPE, stderr=log,
                                            text=True)
        found = re.search(r"http://\S+", self.process.stdout.readline())
        if not found:
            self.process.kill()
            fail("the web server did not start: " + self.logged())
        self.url = found[0].rstrip("/")
        self.teacher = re.search(r"http://\S+", self.process.stdout.readline())[0]
        self.port = int(self.url.rsplit(":", 1)[1])
        self.name = "%s:%d" % (os.uname().nodename, self.port)
        # Made before it serves; a dead server's is gone by then.
        (self.folder,) = [runtime] if runtime else [
            entry.path for entry in os.scandir(runs) if entry.name.startswith("lessons-web-")]

    def logged(self):
        with open(self.log) as log:
            return log.read()

    def run_number(self, folder):
        found = re.search(r"run (\d+) started in \S*/%s\n" % re.escape(folder), self.logged())
        return found[1] if found else fail("the log does not name the run in " + folder)

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        self.process.wait(timeout=30)


def records():
    """The rows `console --records` prints, as Python's csv module reads them."""
    place = [option for i, option in enumerate(options)
             if option.startswith("--records-") or options[i - 1].startswith("--records-")]
    done = subprocess.run([console, "--records", *[o for o in place if o != "--records-days"]],
                          env=environment, capture_output=True, timeout=30)
    if done.returncode != 0:
        fail("console --records failed: " + done.stderr.decode())
    return list(csv.DictReader(io.StringIO(done.stdout.decode("utf-8-sig"), newline="")))


def rows_of(name):
    return [row for row in records() if row["name"] == name]


def ended_rows(name, seconds=TIMEOUT):
    """The rows of `name`, once one has its run's end."""
    wait_for(lambda: [row for row in rows_of(name) if row["end reason"]],
             "the row of %s got no end" % name, seconds)
    return rows_of(name)


class Page:
    """A page over python3-websockets: numbered keys and the screen's text rows."""

    def __init__(self, server):
        self.server, self.number, self.rows, self.ended = server, 0, {}, False

    async def open(self, secret=""):
        before = set(self.folders())
        self.connection = await websockets.connect(
            self.server.url.replace("http://", "ws://") + RUN_PATH, origin=self.server.url,
            max_size=None, open_timeout=TIMEOUT, ping_interval=None)
        await self.connection.send(bytes([HELLO]) + secret.encode())
        welcome = await asyncio.wait_for(self.connection.recv(), TIMEOUT)
        if welcome[0] != WELCOME:
            fail("the run's first message is not its welcome")
        self.secret = welcome[5:].decode()
        if not secret:
            (self.folder,) = wait_for(lambda: set(self.folders()) - before, "no run folder")

    def take(self, message):
        if message[0] == END:
            self.ended = True
        elif message[0] in SCREEN_TEXTS:
            take_screen_text(message, self.rows)

    def text(self):
        return "\n".join(self.rows.get(row, "") for row in range(25))

    async def read_until(self, check, seconds=TIMEOUT):
        async def read():
            while not check():
                for message in parts(await self.connection.recv()):
                    self.take(message)
        await asyncio.wait_for(read(), seconds)

    async def send(self, body):
        self.number += 1
        await self.connection.send(bytes([NUMBERED]) + self.number.to_bytes(4, "big") + body)

    async def type(self, text):
        await self.send(key(self.number + 1, text.encode())[5:])

    async def type_until(self, text, marker):
        deadline = time.monotonic() + 60
        while marker not in self.text():
            if time.monotonic() > deadline:
                fail("the launcher did not show %r" % marker)
            await self.type(text)
            try:
                await self.read_until(lambda: marker in self.text(), 2)
            except asyncio.TimeoutError:
                pass

    async def choose(self, letter, name):
        """From the title to the lesson's module: the run's folder and the record's bytes."""
        # A screen drops the keys typed before it waits for one: each is typed
        # again until the next screen shows.
        await self.type_until(" ", "Your choice?")
        await self.type_until(letter, "What is your name")
        folder = self.folder
        await self.type(name)
        await self.send(ENTER)
        await self.read_until(lambda: "Press a key to end the lesson" in self.text())
        with open(os.path.join(self.runs(), folder, "HAVRISK.DAT"), "rb") as record:
            return folder, record.read()

    async def end(self):
        await self.send(ENTER)
        await self.read_until(lambda: self.ended)

    def runs(self):
        return self.server.folder

    def folders(self):
        return [name for name in os.listdir(self.runs()) if name.startswith("lessons-run-")]


def fields_of(record):
    """The record's name, month, day, year, topic and start time, as Unicode text."""
    fields = re.fullmatch(rb'"(.*)","(\d\d)-(\d\d)-(\d{4})","(\w+)",(\S+)\r\n', record)
    if not fields:
        fail("the launcher wrote %r" % record)
    return [part.decode("cp437") for part in fields.groups()]


@contextlib.asynccontextmanager
async def served(folder):
    """A server with its run folders in `folder`, and a page with a new run of it."""
    server = Server(os.path.join(scratch, folder))
    try:
        page = Page(server)
        await page.open()
        yield server, page
    finally:
        server.stop()


def expect_row(row, record, server, run):
    """The row holds the record's four fields as written, the lesson and who took it."""
    name, month, day, year, topic, start = fields_of(record)
    want = {"name": name, "date": "%s-%s-%s" % (year, month, day), "topic": topic,
            "start time": start, "server": server, "run": run}
    got = {column: row.get(column) for column in want}
    if got != want:
        fail("the row is %r, the record %r" % (row, want))
    return row


async def a_lesson():
    async with served("lesson") as (server, page):
        folder, record = await page.choose("b", 'Anna "Zo" Berg, Jr')
        run = server.run_number(folder)
        name = fields_of(record)[0]
        (row,) = wait_for(lambda: rows_of(name), "no row for the lesson's record")
        expect_row(row, record, server.name, run)
        if (row["lesson"], row["module"]) != ("B", "TELSIR.KVX") or row["end reason"]:
            fail("the row of lesson B before its end is %r" % row)
        # The lesson lasts at least this long from its record, which the
        # duration, in tenths of a second, is to show.
        await asyncio.sleep(LESSON_SECONDS)
        await page.end()
        (row,) = ended_rows(name)
        if row["end reason"] != "program ended" or row["status"] != "0" or \
                not float(row["duration (s)"]) >= LESSON_SECONDS:
            fail("the row's end is %r" % row)


async def cut_and_resumed():
    async with served("resumed") as (server, page):
        folder, record = await page.choose("c", "Carla Moss")
        # Cut off: the connection breaks without a word.
        page.connection.transport.abort()
        page.rows = {}
        await page.open(page.secret)
        run = server.run_number(folder)
        wait_for(lambda: re.search(r"run %s (resumed|moved to another tab)" % run, server.logged()),
                 "the run was not resumed")
        # The same record seen again: written in place with the same bytes.
        with open(os.path.join(page.runs(), folder, "HAVRISK.DAT"), "r+b") as again:
            again.write(record)
        await page.end()
        name = fields_of(record)[0]
        rows = ended_rows(name)
        if len(rows) != 1 or rows[0]["lesson"] != "C":
            fail("a run cut off and resumed gave the rows %r" % rows)


async def killed():
    server = Server(os.path.join(scratch, "killed"))
    page = Page(server)
    await page.open()
    folder, record = await page.choose("d", "Dora Fell")
    server.process.kill()
    server.process.wait()
    name = fields_of(record)[0]
    after = Server(server.runs)
    try:
        rows = wait_for(lambda: rows_of(name), "the record written before SIGKILL has no row")
        if len(rows) != 1 or rows[0]["lesson"] != "D" or rows[0]["run"] != server.run_number(folder):
            fail("the record written before SIGKILL gave the rows %r" % rows)
    finally:
        after.stop()


async def outlived():
    runs = os.path.join(scratch, "outlived")
    runtime = os.path.join(runs, "runtime")
    server = Server(runs, runtime)
    page = Page(server)
    await page.open()
    folder, record = await page.choose("a", "Olle Lind")
    name = fields_of(record)[0]
    run = server.run_number(folder)
    wait_for(lambda: rows_of(name), "no row for the record before SIGKILL")
    server.process.kill()
    server.process.wait()
    # The run outlives its server: the next one takes it back, and its record
    # gives no second row; the run's end, on the next server, ends that row.
    after = Server(runs, runtime)
    try:
        wait_for(lambda: re.search(r"run %s taken back" % run, after.logged()),
                 "the run was not taken back")
        page.server = after
        await page.open(page.secret)
        await page.end()
        rows = ended_rows(name)
        if len(rows) != 1 or rows[0]["run"] != run or rows[0]["end reason"] != "program ended":
            fail("a run taken back gave the rows %r" % rows)
    finally:
        after.stop()


async def two_servers():
    servers = [Server(os.path.join(scratch, "two-%d" % number)) for number in (1, 2)]
    try:
        pages = [Page(server) for server in servers]
        for page in pages:
            await page.open()
        chosen = await asyncio.gather(pages[0].choose("a", "Ingrid Nyberg"),
                                      pages[1].choose("e", "Jonas Sand"))
        for page, server, (folder, record) in zip(pages, servers, chosen):
            name = fields_of(record)[0]
            (row,) = wait_for(lambda: rows_of(name), "no row for %s" % name)
            expect_row(row, record, server.name, server.run_number(folder))
            await page.end()
    finally:
        for server in servers:
            server.stop()


async def database_away():
    async with served("away") as (server, page):
        subprocess.run(os.environ["STOP_DATABASE"], shell=True, check=True,
                       executable="/bin/bash")
        # The teacher's download fails with its line, and a student's page is
        # served meanwhile: the read is not on the server's loop.
        download = server.teacher.replace("/teacher?", "/teacher/records.csv?")
        answers = await asyncio.gather(asyncio.to_thread(status_of, download),
                                       asyncio.to_thread(status_of, server.url + "/"))
        if answers[0] != (503, "The class records cannot be read.\n") or answers[1][0] != 200:
            fail("with the database away, the download and a student's page gave %r" %
                 [answers[0], answers[1][0]])
        wait_for(lambda: "the class records cannot be read" in server.logged(),
                 "the log does not say the download failed")
        # The lesson goes on: the module starts, and ends at a key.
        folder, record = await page.choose("f", "Karin Moberg")
        await page.end()
        wait_for(lambda: "class records:" in server.logged(), "the log does not say the database failed")
        subprocess.run(os.environ["START_DATABASE"], shell=True, check=True,
                       executable="/bin/bash")
        name = fields_of(record)[0]
        (row,) = ended_rows(name, 30)
        expect_row(row, record, server.name, server.run_number(folder))
        wait_for(lambda: "the database is back" in server.logged(),
                 "the log does not say the database is back")
        if server.logged().count("kept in memory") != 1:
            fail("the database's failure is not logged once: " + server.logged())


async def records_held():
    async with served("held") as (server, page):
        holder = subprocess.Popen(os.environ["HOLD_RECORDS"], shell=True, executable="/bin/bash",
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            if holder.stdout.readline().strip() != "held":
                fail("the records' table could not be held")
            download = asyncio.ensure_future(asyncio.to_thread(
                status_of, server.teacher.replace("/teacher?", "/teacher/records.csv?"),
                READ_SECONDS))
            if status_of(server.url + "/")[0] != 200:
                fail("a student's page is not served while the records are read")
            await Page(server).open()
            if download.done():
                fail("the download did not wait for the database: %r" % (download.result(),))
            answer = await download
            if answer != (503, "The class records cannot be read.\n"):
                fail("the download held by the database gave %r" % (answer,))
            wait_for(lambda: "statement timeout" in server.logged(),
                     lambda: "the log does not say the read ran out of time: " + server.logged())
        finally:
            subprocess.run(os.environ["RELEASE_RECORDS"], shell=True, executable="/bin/bash")
            holder.wait(timeout=TIMEOUT)


CASES = {"lesson": a_lesson, "resumed": cut_and_resumed, "killed": killed, "outlived": outlived,
         "two": two_servers, "away": database_away, "held": records_held}


async def main():
    for name in cases.split(","):
        try:
            await CASES[name]()
        except (WebClientError, asyncio.TimeoutError) as error:
            fail("%s: %s" % (name, error or "timed out"))


run_client(main())
