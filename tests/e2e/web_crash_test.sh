# A lesson program that crashes on the web: its page gets the console's own
# sentence, naming the program and its signal, after the text of what the
# program drew last, which it drew just before it crashed.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"

cp "$CRASH_MODULE" QUESTRAL.KVX
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
web_program=./QUESTRAL.KVX start_web_server
/usr/bin/python3 - "$url" <<'EOF_PYTHON' || fail "the page was not told of the crash; server log: $(cat server.err)"
import asyncio, os, sys, websockets
sys.path.insert(0, os.path.dirname(os.environ["E2E_LIB"]))
from web_client import *  # noqa: E402,F403

SENTENCE = "The lesson program QUESTRAL.KVX stopped unexpectedly (segmentation fault)."
LAST = "Drawn last, just before the crash"


async def main():
    url = sys.argv[1].rstrip("/")
    async with websockets.connect(url.replace("http", "ws") + RUN_PATH, origin=url) as page:
        await greet(page)
        rows = {}
        async for message in messages(page):
            if message[0] in SCREEN_TEXTS:
                take_screen_text(message, rows)
            elif message[0] == END:
                break
        else:
            sys.exit("FAIL: the run ended with no end message")
    sentence = message[2:].decode()
    if sentence != SENTENCE:
        sys.exit("FAIL: the page said %r" % sentence)
    if rows.get(0, "").rstrip() != LAST:
        sys.exit("FAIL: the page was left with %r" % [rows.get(0), rows.get(1)])


asyncio.run(asyncio.wait_for(main(), TIMEOUT))
EOF_PYTHON
stop_web_server
