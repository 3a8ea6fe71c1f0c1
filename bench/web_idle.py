"""What idle web runs cost while a class reads: the server's wake-ups, and those of
the runs' hosts and programs, over a window of two of the page's 15 s heartbeat
periods, for 1 and COUNT connected runs and COUNT runs kept for
resume with their connections dropped; beside each, its goal.

usage: web_idle.py BUILD_DIR LESSON_FOLDER [COUNT]

A wake-up is a voluntary context switch (/proc/PID/task/TID/status): a thread
that slept and was woken. The clients are python3-websockets, sending no pings of
their own, as a browser's page sends none."""

import asyncio
import os
import sys
import tempfile
import time

import proc_usage
from figures import markdown_table
from web_resume import Page, Server, fail, wait_for

HEARTBEAT_SECONDS = 15
# A whole number of periods: every window holds as many beats, wherever it starts.
WINDOW_SECONDS = 2 * HEARTBEAT_SECONDS
SETTLE_SECONDS = 8
# The server keeps at most a quarter of the runs waiting for their page from one
# address, and half of its --max-runs in all: the pages come from as many
# loopback addresses, and the server takes twice the runs, as keep every run.
ADDRESSES = 8


class Sample:
    """The server's and its runs' wake-ups and CPU time from now on."""

    def __init__(self, server_pid):
        self.server = server_pid
        self.runs = proc_usage.descendants(server_pid)[1:]
        self.start = time.monotonic()
        self.before = self._counts()

    def _counts(self):
        return (proc_usage.voluntary_switches(self.server),
                sum(proc_usage.voluntary_switches(pid) for pid in self.runs),
                sum(proc_usage.cpu_ns(pid) for pid in [self.server] + self.runs))

    def end(self):
        seconds = time.monotonic() - self.start
        after = self._counts()
        server, runs, cpu = (b - a for a, b in zip(self.before, after))
        return {"seconds": seconds, "server": server / seconds, "runs": runs / seconds,
                "cpu": 100 * cpu / 1e9 / seconds, "processes": len(self.runs)}


async def open_pages(server, count):
    pages = [Page(server.port, "127.0.0.%d" % (1 + i % ADDRESSES)) for i in range(count)]
    # A key each: a run that never took one waits only seconds for its page.
    for page in pages:
        await page.connect()
        await page.type(b" ")
    readers = [asyncio.ensure_future(page.read_until(lambda: False, 3600)) for page in pages]
    return pages, readers


async def measure(console, folder, scratch, count):
    one = Server(console, folder, scratch, "./launcher")
    many = Server(console, folder, scratch, "./launcher", "--max-runs", str(2 * count + 10))
    try:
        _, one_readers = await open_pages(one, 1)
        pages, readers = await open_pages(many, count)
        # Every run draws its title screen, then waits at its prompt.
        await asyncio.sleep(SETTLE_SECONDS)
        if len(proc_usage.descendants(many.process.pid)) < 1 + 2 * count:
            fail("not every run started")
        samples = [Sample(one.process.pid), Sample(many.process.pid)]
        # The clients' loop sleeps meanwhile, but answers the server's pings.
        await asyncio.sleep(WINDOW_SECONDS)
        connected_one, connected_many = (sample.end() for sample in samples)
        for page in pages:
            page.connection.transport.abort()
        await asyncio.gather(*readers, return_exceptions=True)
        wait_for(lambda: many.logged("lost its connection") == count,
                 "the server did not see every connection go", seconds=30)
        await asyncio.sleep(1)
        sample = Sample(many.process.pid)
        await asyncio.sleep(WINDOW_SECONDS)
        kept = sample.end()
        if len(proc_usage.descendants(many.process.pid)) < 1 + 2 * count:
            fail("runs kept for resume ended while they were measured")
        for reader in one_readers:
            reader.cancel()
        return connected_one, connected_many, kept
    finally:
        one.stop()
        many.stop()


def idle_rows(console, folder, scratch, count):
    connected_one, connected_many, kept = asyncio.run(measure(console, folder, scratch, count))
    rows = []
    for label, figures, goal in (("1 connected run", connected_one, "(no goal)"),
                                 (f"{count} connected runs", connected_many, "≤ 1"),
                                 (f"{count} runs kept for resume, connections dropped", kept,
                                  "≤ 1")):
        rows.append((f"{label}: server wake-ups a second, over {figures['seconds']:.0f} s",
                     "%.2f" % figures["server"], goal))
        rows.append((f"{label}: wake-ups a second of its {figures['processes']} hosts and "
                     "programs together, its host starter and spare host among them; CPU of "
                     "all, % of a core",
                     "%.2f; %.4f" % (figures["runs"], figures["cpu"]), "0"))
    return rows


def main():
    build, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    console = os.path.join(build, "bin", "console")
    with tempfile.TemporaryDirectory() as scratch:
        rows = idle_rows(console, folder, scratch, count)
    print(markdown_table(("figure", "this run", "goal"), rows))


if __name__ == "__main__":
    main()
