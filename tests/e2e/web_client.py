"""What the tests' and benchmarks' clients of the web server share, over
python3-websockets: the message kinds, the first exchange of a connection, a
numbered key message, the keys a run of key-log has written to keys.txt, the
status and body of a plain GET, and the user to start a server as. A failure
raises WebClientError, which each script reports in its own way."""
import asyncio
import os
import sys
import urllib.error
import urllib.request

# The message kinds, as the build writes them from the console's headers.
sys.path.insert(0, os.environ["BUILD_DIR"])
from page_numbers import *  # noqa: E402,F401,F403

TIMEOUT = 10
NOBODY = 65534
# The run's WebSocket as the page opens it, asking for the text's changes.
RUN_PATH = "/run?" + ASK_TEXT_CHANGES
SCREEN_TEXTS = (SCREEN_TEXT, SCREEN_CHANGES)


class WebClientError(Exception):
    pass


async def greet(connection, secret=""):
    """Says hello with `secret`, or none for a new run; returns the run's secret and
    the last key number it took."""
    await connection.send(bytes([HELLO]) + secret.encode())
    message = await asyncio.wait_for(connection.recv(), TIMEOUT)
    if message[0] != WELCOME:
        raise WebClientError("the run's first message is %r, not its welcome" % message[:20])
    return message[5:].decode(), int.from_bytes(message[1:5], "big")


GONE = "The lesson server was restarted, so the lesson must start again."


async def gone(connection, secret):
    """Says hello with `secret`, which is no run's; returns the end sentence the server
    answers with, and fails where it answers otherwise."""
    await connection.send(bytes([HELLO]) + secret.encode())
    message = await asyncio.wait_for(connection.recv(), TIMEOUT)
    if message[0] != END:
        raise WebClientError("an unknown secret got the message %r, not the end" % message[:20])
    return message[2:].decode()
def parts(message):
    """The messages a frame holds, in order, or the message itself."""
    if message[0] != FRAME:
        return [message]
    found, at = [], 1
    while at < len(message):
        length, at = message[at], at + 1
        if length & 0x80:
            length, at = (length & 0x7F) << 8 | message[at], at + 1
        found.append(message[at:at + length])
        at += length
    return found


async def messages(connection):
    """The run's messages, each on its own, as a frame's parts come apart."""
    async for message in connection:
        for part in parts(message):
            yield part


def key(number, text):
    """Key message `number`, with the characters of `text`."""
    return bytes([NUMBERED]) + number.to_bytes(4, "big") + bytes([TEXT]) + text


async def await_taken(connection, number):
    """Reads until the run has taken key message `number`."""
    async def taken():
        async for message in messages(connection):
            if message[0] == TAKEN and int.from_bytes(message[1:5], "big") >= number:
                return
    await asyncio.wait_for(taken(), TIMEOUT)


async def come_back(open_run, secret, unsent):
    """After a cut, opens a new connection with `open_run` to the run with
    `secret` and sends again the key messages of `unsent`, (number, text) pairs,
    that its welcome says it has not taken; returns the connection, those sent
    again and the last number taken."""
    connection, again, taken = await open_run(secret)
    if again != secret:
        raise WebClientError("the run did not come back after a cut")
    unsent = [(n, t) for n, t in unsent if n > taken]
    for n, t in unsent:
        await connection.send(key(n, t))
    return connection, unsent, taken


def take_screen_text(message, rows):
    """Puts the rows a screen text message changed into `rows`, by row number: whole,
    or, in the form the page asks for, as the characters a row keeps at its start and
    at its end and what is new between them."""
    at = 4
    for _ in range(message[3]):
        row, at = message[at], at + 1
        start, end = 0, 0
        if message[0] == SCREEN_CHANGES:
            start, end, at = message[at], message[at + 1], at + 2
        was, length = rows.get(row, ""), message[at]
        new = message[at + 1:at + 1 + length].decode()
        rows[row] = was[:start] + new + was[len(was) - end:]
        at += 1 + length


def keys_in(folder):
    try:
        with open(os.path.join(folder, "keys.txt"), "rb") as file:
            return file.read()
    except FileNotFoundError:
        return b""


async def await_true(check, what, seconds=TIMEOUT):
    for _ in range(int(seconds / 0.05)):
        if check():
            return
        await asyncio.sleep(0.05)
    raise WebClientError(what)


def status_of(url, seconds=TIMEOUT):
    """The status and body of a GET, which must come within `seconds`."""
    try:
        with urllib.request.urlopen(url, timeout=seconds) as answer:
            return answer.status, answer.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


def server_user(runs):
    """The words before a web server's command: none, or where this runs as root,
    which a server refuses, those that start it as the unprivileged user nobody,
    with `runs`, the folder it is given for its own, made that user's, and the
    folder that holds it opened to that user."""
    if os.geteuid() != 0:
        return []
    os.chmod(os.path.dirname(runs), 0o755)
    os.chown(runs, NOBODY, NOBODY)
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"]


def run_client(main):
    """Runs the coroutine `main`, exiting with its failure's line."""
    try:
        asyncio.run(main)
    except WebClientError as error:
        raise SystemExit("FAIL: " + str(error))
