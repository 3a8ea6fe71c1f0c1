# The screen's text in both of its forms: a page that asks for the text's
# changes gets them, a page that does not (as one loaded before the server
# knew them) gets whole rows, and one run handed between the two keeps the
# same text in each, as the name is typed and rubbed out at its prompt.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

make_lesson_folder "${ALL_MODULES[@]}"
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
start_web_server

/usr/bin/python3 - "$url" <<'EOF_PYTHON' || fail "the text forms differ; server log: $(tail -20 server.err)"
import asyncio, os, sys, websockets
sys.path.insert(0, os.path.dirname(os.environ["E2E_LIB"]))
from web_client import *  # noqa: E402,F403

url = sys.argv[1].rstrip("/")
PROMPT = "What is your name ?"
BACKSPACE = bytes([RECORDS, 8, 14])


class Page:
    """A page of one form: the kinds of text message it got, and the rows they make."""

    def __init__(self, path, secret=""):
        self.path, self.secret, self.number = path, secret, 0
        self.rows, self.kinds = {}, set()

    async def open(self):
        self.connection = await websockets.connect(
            url.replace("http", "ws") + self.path, origin=url, ping_interval=None)
        self.secret, self.number = await greet(self.connection, self.secret)

    async def send(self, body):
        self.number += 1
        await self.connection.send(bytes([NUMBERED]) + self.number.to_bytes(4, "big") + body)

    async def read_until(self, check, seconds=TIMEOUT):
        async def read():
            while not check():
                for message in parts(await self.connection.recv()):
                    if message[0] in SCREEN_TEXTS:
                        self.kinds.add(message[0])
                        take_screen_text(message, self.rows)
        await asyncio.wait_for(read(), seconds)

    def shows(self, words):
        return any(words in row for row in self.rows.values())

    def prompt(self):
        return next((row for row in self.rows.values() if row.startswith(PROMPT)), None)

    async def expect(self, name, kind):
        await self.read_until(lambda: self.prompt() == (PROMPT + " " + name).rstrip())
        if self.kinds != {kind}:
            raise WebClientError("the page got text messages of kinds %s" % self.kinds)


# The title and both introduction pages take a key each once they have drawn, as
# does the menu: each key is sent again until its screen is gone.
async def to_prompt(page):
    for words, letter in (("Your choice?", b" "), (PROMPT, b"b")):
        for _ in range(20):
            if page.shows(words):
                break
            await page.send(bytes([TEXT]) + letter)
            try:
                await page.read_until(lambda: page.shows(words), 2)
            except asyncio.TimeoutError:
                pass
        else:
            raise WebClientError("the launcher did not show %r: %r" % (words, page.rows))


async def main():
    changes = Page(RUN_PATH)
    await changes.open()
    await to_prompt(changes)
    for letter in b"Anna":
        await changes.send(bytes([TEXT, letter]))
    await changes.expect("Anna", SCREEN_CHANGES)
    await changes.send(BACKSPACE)
    await changes.expect("Ann", SCREEN_CHANGES)
    await changes.connection.close()

    rows = Page("/run", changes.secret)
    await rows.open()
    await rows.expect("Ann", SCREEN_TEXT)
    await rows.send(bytes([TEXT]) + b"e")
    await rows.expect("Anne", SCREEN_TEXT)
    await rows.send(BACKSPACE)
    await rows.expect("Ann", SCREEN_TEXT)
    await rows.connection.close()

    again = Page(RUN_PATH, changes.secret)
    await again.open()
    await again.expect("Ann", SCREEN_CHANGES)
    await again.send(BACKSPACE)
    await again.expect("An", SCREEN_CHANGES)
    await again.connection.close()

run_client(main())
EOF_PYTHON
stop_web_server
