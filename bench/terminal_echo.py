"""The terminal's key to first byte, set against a raw echo through the same kind
of pseudo-terminal in the same run: the console's terminal backend with text
cells running bench/key_count, which draws each key's count, and bench/raw_echo,
which writes back each byte it reads. Keys go to the two in turn, one at a time.

usage: terminal_echo.py BUILD_DIR [KEYS]"""

import os
import signal
import statistics
import sys
import tempfile
import time

from figures import markdown_table
from pty_terminal import PtyTerminal
from sessions import clean_environment

START_TIMEOUT = 15
ANSWER_TIMEOUT = 2
SETTLE_SECONDS = 0.02


def fail(message):
    raise RuntimeError(message)


def key_to_first_byte(terminal):
    """ms from writing a key to the first byte that comes back after it."""
    typed = terminal.type(b"a")
    deadline = time.monotonic() + ANSWER_TIMEOUT
    while (arrived := terminal.first_arrival_after(typed)) is None:
        if time.monotonic() > deadline:
            fail("no byte came back after a key")
        time.sleep(0.0002)
    if not terminal.quiet_for(SETTLE_SECONDS, ANSWER_TIMEOUT):
        fail("the answer to a key did not end")
    return (arrived - typed) / 1e6


def stop(terminal):
    os.killpg(terminal.pid, signal.SIGTERM)
    if terminal.wait_exit(10) is None:
        os.killpg(terminal.pid, signal.SIGKILL)
        terminal.wait_exit(10)


def main():
    build = os.path.abspath(sys.argv[1])
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    stamper = os.path.join(build, "bench", "exec_stamped")
    env = clean_environment()
    with tempfile.TemporaryDirectory() as scratch:
        console = PtyTerminal(80, 25)
        console.start(stamper, [os.path.join(build, "bin", "console"), "--terminal", "--form",
                                "text", os.path.join(build, "bench", "key_count")], env, scratch)
        echo = PtyTerminal(80, 25)
        echo.start(stamper, [os.path.join(build, "bench", "raw_echo")], env, scratch)
        try:
            # The console has drawn its first screen once it has sent something, and
            # then nothing more for a while.
            deadline = time.monotonic() + START_TIMEOUT
            while not console.received and time.monotonic() < deadline:
                time.sleep(0.01)
            if not console.received or not console.quiet_for(1, START_TIMEOUT):
                fail("the console did not draw its first screen")
            ours, raw = [], []
            for _ in range(keys):
                ours.append(key_to_first_byte(console))
                raw.append(key_to_first_byte(echo))
        finally:
            stop(console)
            stop(echo)
    difference = statistics.median(ours) - statistics.median(raw)

    def figure(values):
        values = sorted(values)
        return "%.3f (%.3f–%.3f), p99 %.3f" % (statistics.median(values), values[0], values[-1],
                                              values[int(0.99 * len(values))])
    rows = [
        ("console --terminal, text cells: key → first byte, ms, median (min–max)", figure(ours),
         "(no goal)"),
        ("raw echo, same kind of pty, same run: key → first byte, ms", figure(raw),
         "the reference"),
        ("the console less the raw echo, medians, ms", "%+.3f" % difference, "≤ +0.15"),
    ]
    print(f"{keys} keys to each, in turn, at a load average of {os.getloadavg()[0]:.1f}")
    print(markdown_table(("figure", "this run", "goal"), rows))


if __name__ == "__main__":
    main()
