"""A web run outlives its connection: web_resume.py URL RUNS LOG.

The server runs key-log, which appends each key it gets to keys.txt in its
run's folder, under RUNS; LOG is the server's standard error. The silent
connection takes 30 s, so it has a run of its own, going on while another run
takes the wrong secrets and the cuts.
"""
import asyncio
import os
import random
import re
import sys
import time

import websockets

from web_client import (GONE, TIMEOUT, await_taken, await_true, come_back, gone, greet, key,
                        keys_in, run_client)

base, runs, log = sys.argv[1].rstrip("/"), sys.argv[2], sys.argv[3]
address = base.replace("http://", "ws://") + "/run"


def fail(message):
    sys.exit("FAIL: " + message)


def folders():
    return {name for name in os.listdir(runs) if name.startswith("lessons-run-")}


def log_text():
    with open(log) as file:
        return file.read()


# The process id of the run in `folder`, as the log names it.
def run_id(folder):
    found = re.search(r"run (\d+) started in \S*%s\n" % re.escape(folder), log_text())
    if not found:
        fail("the log does not name the run in " + folder)
    return found[1]


# Opens a connection to the run with `secret`, or to a new one; returns the
# connection, the run's secret and the last key number it took.
async def open_run(secret=""):
    connection = await websockets.connect(address, origin=base, max_size=None,
                                          open_timeout=TIMEOUT, ping_interval=None)
    return (connection, *await greet(connection, secret))


# Opens a connection to a new run; returns it, the run's secret and its folder.
# Runs are opened one at a time, so the one new folder is this run's.
async def new_run():
    before = folders()
    connection, secret, _ = await open_run()
    await await_true(lambda: len(folders() - before) == 1, "no folder for the new run")
    (folder,) = folders() - before
    return connection, secret, folder


async def wrong_secret(connection, secret, folder, others):
    await connection.send(key(1, b"x"))
    await await_taken(connection, 1)
    # Secrets that are not this run's, one a digit off, get the same sentence and no run.
    for guess in ["0" * 32, secret[:-1] + ("0" if secret[-1] != "0" else "1"), secret + "0",
                  secret[:16]]:
        other = await websockets.connect(address, origin=base, open_timeout=TIMEOUT,
                                         ping_interval=None)
        sentence = await gone(other, guess)
        if sentence != GONE:
            fail("the secret %r was told %r" % (guess, sentence))
        await other.close()
    if folders() - others != {folder}:
        fail("a guessed secret started a run")


# 1000 keys in messages of 1 to 5, typed while the connection is cut 100
# times at random moments; each key reaches the program once, in order.
async def cuts(connection, secret, folder, seed):
    def taken_keys():
        return keys_in(os.path.join(runs, folder))

    rng = random.Random(seed)
    letters = bytes(range(ord("a"), ord("z") + 1))
    typed = b"x"
    number = 1
    unsent = []  # (number, text) not yet taken
    taken = 0  # the last number the run's welcome said it took
    cut_at = sorted(rng.sample(range(1, 1000), 100))
    while len(typed) <= 1000:
        for _ in range(rng.randint(1, 5)):
            number += 1
            text = bytes([letters[number % 26]])
            unsent.append((number, text))
            typed += text
            await connection.send(key(number, text))
            if cut_at and len(typed) >= cut_at[0]:
                cut_at.pop(0)
                # The cut falls before or after the server has taken what was sent.
                await asyncio.sleep(rng.choice([0, 0, 0.002, 0.01]))
                connection.transport.abort()
                connection, unsent, taken = await come_back(open_run, secret, unsent)
        if taken < number:
            await await_taken(connection, number)
        unsent = []
        # The program's keyboard buffer is short: it must take these before more come.
        await await_true(lambda: len(taken_keys()) == len(typed),
                         "the program has %d keys, expected %d" % (len(taken_keys()), len(typed)))
    if taken_keys() != typed:
        fail("the keys the program got differ from those typed")
    return connection


# A connection that stops answering pings is dropped within 30 s.
async def silent(connection, folder):
    lost = "run %s lost its connection\n" % run_id(folder)
    start = time.monotonic()
    connection.transport.pause_reading()
    while lost not in log_text():
        if time.monotonic() - start > 35:
            fail("the silent connection was not dropped within 35 s")
        await asyncio.sleep(0.2)
    seconds = time.monotonic() - start
    if seconds > 31:
        fail("the silent connection was dropped after %.1f s" % seconds)
    print("silent connection dropped after %.1f s" % seconds)
    connection.transport.abort()


# A run whose page does not come back waits --resume-minutes for it, then
# ends, and its folder goes.
async def not_resumed(folder):
    ended = "run %s ended: its connection was lost and not resumed\n" % run_id(folder)
    for _ in range(200):
        if folder not in folders() and ended in log_text():
            return
        await asyncio.sleep(0.05)
    fail("the run in %s stayed past the resume limit, or the log does not say why" % folder)


async def keys_part(connection, secret, folder, others):
    await wrong_secret(connection, secret, folder, others)
    start = time.monotonic()
    connection = await cuts(connection, secret, folder, seed=18)
    print("1000 keys over 100 cuts in %.1f s" % (time.monotonic() - start))
    connection.transport.abort()
    await not_resumed(folder)


async def main():
    quiet, _, quiet_folder = await new_run()
    busy, secret, busy_folder = await new_run()
    # The silent run is left to the server's stop: the busy run shows the resume limit.
    await asyncio.gather(silent(quiet, quiet_folder),
                         keys_part(busy, secret, busy_folder, {quiet_folder}))

run_client(main())
