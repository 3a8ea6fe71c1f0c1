"""The web server at the scale of a school: N runs typing 10 keys a second each
(key to picture and key to "taken", p50 and p99, the server's CPU per key, keys
not taken), and the memory of each run and the time to start one with N open,
each beside its goal.

usage: web_scale.py BUILD_DIR TYPING_COUNTS MEMORY_COUNTS

TYPING_COUNTS and MEMORY_COUNTS are lists of run counts such as 100,500,1000 and
1,200 ("-" for none). A count in both is started once and measured for both.
Every run is bench/key_count, which draws the count of the keys it got. The
clients are python3-websockets (as Debian's python3 has it), offering
permessage-deflate as a browser does, in several processes so that they do not
hold the server back; their own CPU and how late they sent are printed beside
the figures."""

import asyncio
import math
import multiprocessing
import os
import re
import resource
import shutil
import statistics
import sys
import tempfile
import time

import proc_usage
from figures import markdown_table
from web_resume import PICTURE, Server

E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "e2e")
sys.path.insert(0, E2E)
from web_client import (HEARTBEAT, RUN_PATH, SCREEN_TEXTS, TAKEN, greet, key, messages,  # noqa: E402
                        take_screen_text)

KEYS_A_SECOND = 10
TYPING_SECONDS = 12
DRAIN_SECONDS = 10
RUNS_PER_CLIENT = 100
CONNECTS_AT_ONCE = 8  # per client process, below the server's cap on connections not yet in
STARTS_MEASURED = 10
START_TIMEOUT = 30
COUNT = re.compile(r"Keys: (\d+)")


def fail(message):
    raise RuntimeError(message)


def raise_descriptor_limit():
    """The soft descriptor limit raised to the hard one; the limit now."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return hard


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else math.nan


class Run:
    """One typing client: its keys' send times, and when each key was drawn and taken."""

    def __init__(self, connection):
        self.connection = connection
        self.sent = []  # monotonic s of key number i + 1
        self.drawn, self.taken = 0, 0  # keys drawn and taken so far
        self.to_picture, self.to_taken = [], []  # ms, of the keys sent while measuring
        self.last_picture = None
        self.shown = asyncio.Event()
        self.rows = {}

    def took(self, message, now):
        kind = message[0]
        if kind == PICTURE:
            self.last_picture = now
        elif kind in SCREEN_TEXTS:
            take_screen_text(message, self.rows)
            found = COUNT.search("\n".join(self.rows.values()))
            if not found:
                return
            self.shown.set()
            # The picture of a change comes just before its text.
            drawn_at = self.last_picture if self.last_picture is not None else now
            for number in range(self.drawn + 1, min(int(found[1]), len(self.sent)) + 1):
                self.to_picture.append((drawn_at - self.sent[number - 1]) * 1000)
            self.drawn = max(self.drawn, int(found[1]))
        elif kind == TAKEN:
            number = int.from_bytes(message[1:5], "big")
            for taken in range(self.taken + 1, min(number, len(self.sent)) + 1):
                self.to_taken.append((now - self.sent[taken - 1]) * 1000)
            self.taken = max(self.taken, number)

    async def read(self):
        try:
            async for message in messages(self.connection):
                if message[0] != HEARTBEAT:
                    self.took(message, time.monotonic())
        except Exception:
            pass


async def open_run(port, timeout=START_TIMEOUT):
    """A new run, its program drawn: the Run, and the seconds from the hello to the
    welcome and to the program's first text."""
    import websockets
    base = "http://127.0.0.1:%d" % port
    connection = await websockets.connect(base.replace("http://", "ws://") + RUN_PATH,
                                          origin=base, max_size=None, ping_interval=None,
                                          open_timeout=timeout)
    start = time.monotonic()
    await greet(connection)
    welcomed = time.monotonic()
    run = Run(connection)
    reader = asyncio.ensure_future(run.read())
    await asyncio.wait_for(run.shown.wait(), timeout)
    return run, reader, welcomed - start, time.monotonic() - start


async def type_on(run, first, seconds, lags):
    """Keys at KEYS_A_SECOND from `first` for `seconds`; how late each left, in ms."""
    every = 1 / KEYS_A_SECOND
    due = first
    while due < first + seconds:
        await asyncio.sleep(max(0, due - time.monotonic()))
        run.sent.append(time.monotonic())
        lags.append((run.sent[-1] - due) * 1000)
        await run.connection.send(key(len(run.sent), b"a"))
        due += every


def client(pipe, port, count, offset, total):
    """A client process: opens `count` runs, then types on them when told, the
    runs' phases spread over the key period by their place `offset` of `total`."""
    raise_descriptor_limit()

    async def main():
        limit = asyncio.Semaphore(CONNECTS_AT_ONCE)

        async def one():
            async with limit:
                return await open_run(port)
        opened = await asyncio.gather(*(one() for _ in range(count)))
        runs = [run for run, _, _, _ in opened]
        readers = [reader for _, reader, _, _ in opened]
        pipe.send("ready")
        first, seconds = await asyncio.get_running_loop().run_in_executor(None, pipe.recv)
        cpu = proc_usage.cpu_ns(os.getpid())
        lags = []
        every = 1 / KEYS_A_SECOND
        await asyncio.gather(*(type_on(run, first + every * (offset + i) / total, seconds, lags)
                               for i, run in enumerate(runs)))
        cpu = proc_usage.cpu_ns(os.getpid()) - cpu
        # The last key had one key period to be taken, as every other.
        await asyncio.sleep(every)
        waiting = sum(len(run.sent) - run.taken for run in runs)
        end = time.monotonic() + DRAIN_SECONDS
        while time.monotonic() < end and any(run.taken < len(run.sent) for run in runs):
            await asyncio.sleep(0.05)
        pipe.send({
            "sent": sum(len(run.sent) for run in runs),
            "waiting_at_end": waiting,
            "never_taken": sum(len(run.sent) - run.taken for run in runs),
            "to_picture": [ms for run in runs for ms in run.to_picture],
            "to_taken": [ms for run in runs for ms in run.to_taken],
            "lags": lags, "cpu_ns": cpu,
        })
        pipe.recv()
        for run in runs:
            run.connection.transport.abort()
        await asyncio.gather(*readers, return_exceptions=True)

    try:
        asyncio.run(main())
    except Exception as error:
        pipe.send("failed: %s" % error)


def memory_of_runs(server_pid):
    """Per run, the host's RSS and PSS and the program's PSS, in KB (lists); and the
    PSS of the server's other children, its host starter and the spare host it keeps
    ready, which run no program, in KB."""
    hosts, others = [], []
    for child in proc_usage.children(server_pid):
        (hosts if proc_usage.children(child) else others).append(child)
    programs = [proc_usage.children(host)[0] for host in hosts]
    return ([proc_usage.rss_kb(pid) for pid in hosts], [proc_usage.pss_kb(pid) for pid in hosts],
            [proc_usage.pss_kb(pid) for pid in programs],
            sum(proc_usage.pss_kb(pid) for pid in others))


def descriptor_limit(pid):
    with open(f"/proc/{pid}/limits") as file:
        for line in file:
            if line.startswith("Max open files"):
                return int(line.split()[3])
    return 0


async def start_times(port):
    """Seconds to start a run, one after another, with the runs there are open."""
    welcome, drawn = [], []
    for _ in range(STARTS_MEASURED):
        run, reader, to_welcome, to_text = await open_run(port)
        welcome.append(to_welcome)
        drawn.append(to_text)
        run.connection.transport.abort()
        await asyncio.gather(reader, return_exceptions=True)
    return welcome, drawn


def measure_count(console, folder, scratch, count, typing):
    """Starts `count` runs; their memory and start time, and if `typing`, the typing figures."""
    clients = max(1, math.ceil(count / RUNS_PER_CLIENT))
    server = Server(console, folder, scratch, "./key_count", "--max-runs",
                    str(count + STARTS_MEASURED + 10))
    context = multiprocessing.get_context("fork")
    pipes, processes = [], []
    try:
        started = time.monotonic()
        share = [count // clients + (i < count % clients) for i in range(clients)]
        for i, runs in enumerate(share):
            ours, theirs = context.Pipe()
            process = context.Process(target=client,
                                      args=(theirs, server.port, runs, sum(share[:i]), count))
            process.start()
            pipes.append(ours)
            processes.append(process)
        for pipe in pipes:
            if not pipe.poll(START_TIMEOUT + count * 0.1):
                fail("the runs did not start in time")
            answer = pipe.recv()
            if answer != "ready":
                fail("a client: %s" % answer)
        opened = time.monotonic() - started
        hosts_rss, hosts_pss, programs_pss, others_pss = memory_of_runs(server.process.pid)
        if len(hosts_rss) < count:
            fail("only %d of the %d runs are there" % (len(hosts_rss), count))
        welcome, drawn = asyncio.run(start_times(server.port))
        result = {
            "count": count, "clients": clients, "opened_s": opened,
            "host_rss": hosts_rss, "host_pss": hosts_pss, "program_pss": programs_pss,
            "server_pss": proc_usage.pss_kb(server.process.pid), "others_pss": others_pss,
            "start_welcome": welcome, "start_drawn": drawn,
            "server_descriptors": descriptor_limit(server.process.pid),
            "client_descriptors": resource.getrlimit(resource.RLIMIT_NOFILE)[0],
            "load": os.getloadavg()[0],
        }
        if typing:
            print(f"web scale: {count} runs typing for {TYPING_SECONDS} s", file=sys.stderr,
                  flush=True)
            first = time.monotonic() + 1
            everyone = proc_usage.descendants(server.process.pid)
            for pipe in pipes:
                pipe.send((first, TYPING_SECONDS))
            time.sleep(max(0, first - time.monotonic()))
            server_cpu = proc_usage.cpu_ns(server.process.pid)
            server_wait = proc_usage.run_queue_ns(server.process.pid)
            runs_cpu = sum(proc_usage.cpu_ns(pid) for pid in everyone[1:])
            time.sleep(max(0, first + TYPING_SECONDS - time.monotonic()))
            server_cpu = proc_usage.cpu_ns(server.process.pid) - server_cpu
            server_wait = proc_usage.run_queue_ns(server.process.pid) - server_wait
            typing_load = os.getloadavg()[0]
            runs_cpu = sum(proc_usage.cpu_ns(pid) for pid in everyone[1:]) - runs_cpu
            parts = []
            for pipe in pipes:
                if not pipe.poll(DRAIN_SECONDS + 60):
                    fail("a client did not end its typing")
                parts.append(pipe.recv())
                if isinstance(parts[-1], str):
                    fail("a client: %s" % parts[-1])
            sent = sum(part["sent"] for part in parts)
            result.update({
                "sent": sent,
                "waiting_at_end": sum(part["waiting_at_end"] for part in parts),
                "never_taken": sum(part["never_taken"] for part in parts),
                "to_picture": [ms for part in parts for ms in part["to_picture"]],
                "to_taken": [ms for part in parts for ms in part["to_taken"]],
                "lags": [ms for part in parts for ms in part["lags"]],
                "client_cpu": [part["cpu_ns"] / 1e9 / TYPING_SECONDS * 100 for part in parts],
                "server_cpu_per_key_us": server_cpu / 1e3 / max(sent, 1),
                "server_core": server_cpu / 1e9 / TYPING_SECONDS * 100,
                "server_waited": server_wait / 1e9 / TYPING_SECONDS * 100,
                "typing_load": typing_load,
                "runs_cpu_per_key_us": runs_cpu / 1e3 / max(sent, 1),
            })
        for pipe in pipes:
            pipe.send("close")
        return result
    finally:
        for process in processes:
            process.join(30)
            if process.is_alive():
                process.kill()
        server.stop()


def typing_rows(results):
    rows = []
    for r in results:
        if "sent" not in r:
            continue
        n = r["count"]
        lags = r["lags"]
        rows += [
            (f"{n} runs: key → picture, p50 / p99, ms",
             "%.2f / %.2f" % (percentile(r["to_picture"], 0.5), percentile(r["to_picture"], 0.99)),
             "p99 ≤ 16.7 (one frame)"),
            (f"{n} runs: key → taken, p50 / p99, ms",
             "%.2f / %.2f" % (percentile(r["to_taken"], 0.5), percentile(r["to_taken"], 0.99)),
             "(no goal)"),
            (f"{n} runs: keys not taken a key period after typing ends / {DRAIN_SECONDS} s later, of {r['sent']}",
             "%d / %d" % (r["waiting_at_end"], r["never_taken"]), "0"),
            (f"{n} runs: server CPU per key, µs (all the server's threads, % of a core)",
             "%.1f (%.1f %%)" % (r["server_cpu_per_key_us"], r["server_core"]), "(no goal)"),
            (f"{n} runs: hosts and programs CPU per key, µs", "%.1f" % r["runs_cpu_per_key_us"],
             "(no goal)"),
            (f"{n} runs: the server ready to run but waiting for a CPU, % of the "
             f"{TYPING_SECONDS} s; load average at the end",
             "%.1f %%; %.1f" % (r["server_waited"], r["typing_load"]),
             "near 0: else the machine, not the server, sets the figures"),
            (f"{n} runs: the clients, {r['clients']} processes: CPU, % of a core, max; "
             "keys sent late, p99 ms",
             "%.0f %%; %.2f" % (max(r["client_cpu"]), percentile(lags, 0.99)),
             "clients not the bottleneck: < 80 %, ≤ 5 ms"),
        ]
    return rows


def memory_rows(results, memory_counts):
    rows = []
    for r in results:
        if r["count"] not in memory_counts:
            continue
        n = "1 run" if r["count"] == 1 else "%d runs" % r["count"]
        per_run = [h + p for h, p in zip(r["host_pss"], r["program_pss"])]
        rows += [
            (f"{n} open: RSS per run's host, median (min–max), MB",
             "%.2f (%.2f–%.2f)" % (statistics.median(r["host_rss"]) / 1024,
                                   min(r["host_rss"]) / 1024, max(r["host_rss"]) / 1024),
             "(no goal)"),
            (f"{n} open: PSS per run's host, median (min–max), MB",
             "%.2f (%.2f–%.2f)" % (statistics.median(r["host_pss"]) / 1024,
                                   min(r["host_pss"]) / 1024, max(r["host_pss"]) / 1024),
             "≤ 0.5, flat from 1 to 2 000"),
            (f"{n} open: PSS per run, host and program, mean, MB; the server's own",
             "%.2f; %.1f" % (statistics.mean(per_run) / 1024, r["server_pss"] / 1024),
             "(no goal)"),
            (f"{n} open: PSS of all, the server and its starter and spare host included, per "
             "run, MB",
             "%.2f" % ((sum(per_run) + r["server_pss"] + r["others_pss"]) / len(per_run) / 1024),
             "(no goal)"),
            (f"{n} open: start a run, hello → welcome / → first text, median (min–max), ms",
             "%.1f (%.1f–%.1f) / %.1f" % (statistics.median(r["start_welcome"]) * 1000,
                                          min(r["start_welcome"]) * 1000,
                                          max(r["start_welcome"]) * 1000,
                                          statistics.median(r["start_drawn"]) * 1000),
             "≤ 3 with 2 000 open"),
        ]
    return rows


def counts(text):
    return [] if text == "-" else [int(part) for part in text.split(",")]


def main():
    build = os.path.abspath(sys.argv[1])
    typing, memory = counts(sys.argv[2]), counts(sys.argv[3])
    console = os.path.join(build, "bin", "console")
    limit = raise_descriptor_limit()
    results = []
    with tempfile.TemporaryDirectory() as scratch:
        served = os.path.join(scratch, "lessons")
        os.mkdir(served)
        shutil.copy(os.path.join(build, "bench", "key_count"), served)
        for count in sorted(set(typing) | set(memory)):
            print(f"web scale: starting {count} runs", file=sys.stderr, flush=True)
            results.append(measure_count(console, served, scratch, count, count in typing))
    for r in results:
        print(f"{r['count']} run{'s' if r['count'] > 1 else ''}: started in "
              f"{r['opened_s']:.1f} s, at most {r['clients'] * CONNECTS_AT_ONCE} connecting at "
              f"once, load average {r['load']:.1f}; --max-runs "
              f"{r['count'] + STARTS_MEASURED + 10}; descriptors: server "
              f"{r['server_descriptors']}, clients {r['client_descriptors']} "
              f"(raised to the hard limit {limit})")
    print()
    print(markdown_table(("figure", "this run", "goal"),
                         typing_rows(results) + memory_rows(results, memory)))


if __name__ == "__main__":
    main()
