"""The class records of a web server killed with SIGKILL now and then, each figure
beside its goal: records a run's program wrote that are missing from the class
records, rows counted twice, and the server's CPU per record with SQLite.

usage: records_web.py BUILD_DIR [RUNS] [KILL_EVERY] [AT_ONCE]

Each run's program, bench/record_writer.cpp, writes a lesson record under a name
of its own as the launcher does, says so on stderr, the server's log, and ends.
RUNS runs (default 200), AT_ONCE at a time (default 8), and the server killed
with SIGKILL as every KILL_EVERY-th run starts (default 50), then started again
on the same folders. Runs with Debian's python3, which has python3-websockets."""

import asyncio
import collections
import csv
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

import websockets

from figures import markdown_table

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "e2e"))
from web_client import NOBODY, parts, server_user  # noqa: E402

HELLO, END = 16, 3
TIMEOUT = 15


def fail(message):
    raise RuntimeError(message)


class Server:
    def __init__(self, build, scratch):
        self.log = os.path.join(scratch, "server.err")
        with open(self.log, "a") as log:
            self.process = subprocess.Popen(
                [*server_user(os.path.join(scratch, "runs")), os.path.join(build, "bin", "console"),
                 "--web", "127.0.0.1:0", "--max-runs", "64",
                 "./record-writer"], cwd=os.path.join(scratch, "lessons"), stdout=subprocess.PIPE,
                stderr=log, text=True, env=environment(scratch))
        found = re.search(r"http://\S+", self.process.stdout.readline())
        if not found:
            self.process.kill()
            fail("the web server did not start")
        self.url = found[0].rstrip("/")

    def cpu(self):
        """Seconds of CPU of the server's own thread and of its other threads (the writer's)."""
        clock = os.sysconf("SC_CLK_TCK")
        own = other = 0
        for task in os.listdir("/proc/%d/task" % self.process.pid):
            with open("/proc/%d/task/%s/stat" % (self.process.pid, task)) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            seconds = (int(fields[11]) + int(fields[12])) / clock
            if int(task) == self.process.pid:
                own += seconds
            else:
                other += seconds
        return own, other

    def kill(self):
        self.process.kill()
        self.process.wait()

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        self.process.wait(timeout=60)


def environment(scratch):
    return dict(os.environ, TMPDIR=os.path.join(scratch, "runs"),
                XDG_STATE_HOME=os.path.join(scratch, "state"))


async def one_run(url):
    """A page that opens a run and reads until its end, or until the server is gone."""
    try:
        async with websockets.connect(url.replace("http://", "ws://") + "/run", origin=url,
                                      max_size=None, open_timeout=TIMEOUT,
                                      ping_interval=None) as connection:
            await connection.send(bytes([HELLO]))
            while all(part[0] != END
                      for part in parts(await asyncio.wait_for(connection.recv(), TIMEOUT))):
                pass
    except (OSError, asyncio.TimeoutError, websockets.exceptions.WebSocketException):
        pass


async def runs(build, scratch, count, kill_every, at_once):
    server = Server(build, scratch)
    pending = set()
    for number in range(count):
        if number > 0 and kill_every and number % kill_every == 0:
            server.kill()
            await asyncio.gather(*pending)
            pending = set()
            server = Server(build, scratch)
        if len(pending) >= at_once:
            _, pending = await asyncio.wait(pending, return_when=asyncio.FIRST_COMPLETED)
        pending.add(asyncio.ensure_future(one_run(server.url)))
    await asyncio.gather(*pending)
    return server


def records(build, scratch):
    done = subprocess.run([os.path.join(build, "bin", "console"), "--records"],
                          env=environment(scratch), capture_output=True, check=True)
    return list(csv.DictReader(io.StringIO(done.stdout.decode("utf-8-sig"), newline="")))


def measure(build, count, kill_every, at_once):
    scratch = tempfile.mkdtemp()
    try:
        os.makedirs(os.path.join(scratch, "lessons"))
        os.makedirs(os.path.join(scratch, "runs"))
        os.makedirs(os.path.join(scratch, "state"))
        if os.geteuid() == 0:
            os.chown(os.path.join(scratch, "state"), NOBODY, NOBODY)
        shutil.copy(os.path.join(build, "bench", "record-writer"),
                    os.path.join(scratch, "lessons", "record-writer"))
        server = asyncio.run(runs(build, scratch, count, kill_every, at_once))
        own, writer = server.cpu()
        server.stop()
        with open(os.path.join(scratch, "server.err")) as log:
            written = re.findall(r"record written: (RUN \d+)", log.read())
        rows = collections.Counter(row["name"] for row in records(build, scratch))
        missing = len(set(written) - set(rows))
        twice = sum(times - 1 for times in rows.values() if times > 1)
        return len(written), missing, twice, own, writer
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    build = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    kill_every = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    at_once = int(sys.argv[4]) if len(sys.argv) > 4 else 8
    written, missing, twice, _, _ = measure(build, count, kill_every, at_once)
    quiet, _, _, own, writer = measure(build, count, 0, at_once)
    print(markdown_table(["figure", "measured", "goal"], [
        ["records written by %d runs, the server killed every %d" % (count, kill_every),
         str(written), ""],
        ["of them missing from the class records", str(missing), "0"],
        ["rows counted twice", str(twice), "0"],
        ["writer's CPU per record, SQLite (%d runs, no kill)" % quiet,
         "%.2f ms" % (writer * 1000 / max(quiet, 1)), "≤ 1 ms"],
        ["server thread's CPU per run, all of it (%d runs)" % quiet,
         "%.2f ms" % (own * 1000 / max(quiet, 1)), ""],
    ]))


main()
