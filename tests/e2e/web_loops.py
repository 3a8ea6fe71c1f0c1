"""The server on several loops: web_loops.py URL TEACHER_URL RUNS LOG LOOPS.

Pages type at once into runs of key-log, whose keys.txt in each run's folder,
under RUNS, holds the keys it got; each page's connection is cut now and then
and the page comes back on a new one, which the server may have put on another
of its LOOPS loops: the run goes along, and takes every key once, in order. A
teacher's page watches them all, and sees each end. LOG is the server's
standard error.
"""
import asyncio
import os
import random
import re
import sys

import websockets

from web_client import (CLASS_PICTURE, CLASS_RUN, GOODBYE, TIMEOUT, WebClientError, await_taken,
                        await_true, come_back, greet, key, keys_in, run_client)

base, teacher_url, runs, log = sys.argv[1].rstrip("/"), sys.argv[2], sys.argv[3], sys.argv[4]
loops = int(sys.argv[5])
address = base.replace("http://", "ws://") + "/run"
PAGES = 12
KEYS = 120
CUTS = 4
ENDED = 2  # the ClassRunState of a run that has ended


def log_text():
    with open(log) as file:
        return file.read()


async def open_run(secret=""):
    connection = await websockets.connect(address, origin=base, max_size=None,
                                          open_timeout=TIMEOUT, ping_interval=None)
    return (connection, *await greet(connection, secret))


def folders():
    return {name for name in os.listdir(runs) if name.startswith("lessons-run-")}


# Page `seed`: types KEYS keys in messages of one to three, cut CUTS times; each
# cut comes back with the run's secret. Returns its connection, the run's
# secret and what it typed.
async def page(seed):
    rng = random.Random(seed)
    connection, secret, _ = await open_run()
    typed, number, unsent, taken = b"", 0, [], 0
    cut_at = sorted(rng.sample(range(5, KEYS), CUTS))
    while number < KEYS:
        for _ in range(rng.randint(1, 3)):
            number += 1
            text = bytes([ord("a") + (number + seed) % 26])
            typed += text
            unsent.append((number, text))
            await connection.send(key(number, text))
        if cut_at and number >= cut_at[0]:
            cut_at.pop(0)
            connection.transport.abort()
            connection, unsent, taken = await come_back(open_run, secret, unsent)
        if taken < number:
            await await_taken(connection, number)
        unsent = []
        await asyncio.sleep(rng.choice([0, 0.005, 0.02]))
    return connection, secret, typed


# The teacher's page: the numbers of the runs it was shown, with a picture,
# and of those it was told ended.
async def teacher(shown, ended, done):
    watch = teacher_url.replace("http://", "ws://").replace("/teacher?", "/teacher/watch?")
    async with websockets.connect(watch, origin=base, max_size=None, open_timeout=TIMEOUT,
                                  ping_interval=None) as connection:
        while not done.is_set():
            try:
                message = await asyncio.wait_for(connection.recv(), 0.5)
            except asyncio.TimeoutError:
                continue
            number = int.from_bytes(message[1:5], "big")
            if message[0] == CLASS_PICTURE:
                shown.add(number)
            elif message[0] == CLASS_RUN and message[5] == ENDED:
                ended.add(number)


async def main():
    shown, ended, done = set(), set(), asyncio.Event()
    watching = asyncio.create_task(teacher(shown, ended, done))
    results = await asyncio.gather(*[page(seed) for seed in range(PAGES)])
    await await_true(lambda: len(folders()) == PAGES, "not every page has a run folder")
    # Each run's program got every key its page typed, once, in order: each page types its own.
    def got():
        return sorted(keys_in(os.path.join(runs, folder)) for folder in folders())
    typed = sorted(typed for _, _, typed in results)
    try:
        await await_true(lambda: got() == typed, "")
    except WebClientError:
        raise WebClientError("the runs' programs did not get their pages' keys once each, in "
                             "order: of %r, they got %r" % (typed, got()))
    moves = re.findall(r"run (\d+) goes with its page to loop (\d+)", log_text())
    if len({loop for _, loop in moves}) < 2:
        raise WebClientError("the runs came back on fewer than two loops: %r" % moves)
    if any(int(loop) >= loops for _, loop in moves):
        raise WebClientError("a run went to a loop past the %d asked for" % loops)
    numbers = {int(number) for number in re.findall(r"run (\d+) started in", log_text())}
    await await_true(lambda: numbers <= shown, "the teacher's page did not see every run")
    # The tabs close: every run ends, and the teacher's page is told.
    for connection, _, _ in results:
        await connection.send(bytes([GOODBYE]))
        await connection.close()
    await await_true(lambda: numbers <= ended, "the teacher's page was not told every run ended",
                     seconds=TIMEOUT + 5)
    await await_true(lambda: not folders(), "run folders are left after their runs ended")
    done.set()
    await watching
    print("%d pages typed %d keys each over %d cuts; runs moved %d times, to %d loops" % (
        PAGES, KEYS, CUTS, len(moves), len({loop for _, loop in moves})))


run_client(main())
