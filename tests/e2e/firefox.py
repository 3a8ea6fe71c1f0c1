"""Firefox ESR, driven through its own WebDriver BiDi agent over a WebSocket, for the web page's
tests: the same few calls as the Chromium driver's in chromium.py."""
import asyncio
import itertools
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

import websockets

# Keeps a test's Firefox quiet: no first-run pages, updates or reports, and no asking.
PREFERENCES = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "browser.tabs.warnOnClose": False,
    "full-screen-api.warning.timeout": 0,
    "full-screen-api.allow-trusted-requests-only": False,
    "dom.disable_beforeunload": True,
}


def firefox_binary():
    return shutil.which("firefox-esr") or shutil.which("firefox")


def _value(remote):
    """A BiDi remote value as Python's."""
    kind, value = remote.get("type"), remote.get("value")
    if kind in ("array", "set"):
        return [_value(item) for item in value]
    if kind == "object":
        return {key if isinstance(key, str) else _value(key): _value(item) for key, item in value}
    if kind == "number" and isinstance(value, str):
        return float(value.replace("Infinity", "inf"))
    if kind in ("undefined", "null"):
        return None
    if kind == "node":
        return {"sharedId": remote["sharedId"]}
    return value


class Firefox:
    """A headless Firefox with a fresh profile under profile_parent; with phone=(WIDTH, HEIGHT),
    its tabs show pages at that size with touch. `environment` adds to the browser's."""

    def __init__(self, profile_parent, phone=None, headless=True, environment=None):
        profile = tempfile.mkdtemp(prefix="firefox-", dir=profile_parent)
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            for name, value in PREFERENCES.items():
                prefs.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        command = [firefox_binary(), "--remote-debugging-port", "0", "--profile", profile,
                   "--no-remote", "--new-instance"]
        if headless:
            command.append("--headless")
        self.log = open(os.path.join(profile, "firefox.log"), "w+")
        self.process = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT,
                                        env={**os.environ, "MOZ_CRASHREPORTER_DISABLE": "1",
                                             **(environment or {})})
        address = self._await_address()
        self.phone = phone
        self._ids = itertools.count(1)
        self._answers = {}
        self._loop = asyncio.new_event_loop()
        threading.Thread(target=self._loop.run_forever, daemon=True).start()
        self._run(self._open(address))
        self.call("session.new", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})
        self.context = self.call("browsingContext.getTree", {})["contexts"][0]["context"]
        self._fit(self.context)

    def _await_address(self):
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            self.log.seek(0)
            found = re.search(r"WebDriver BiDi listening on (ws://\S+)", self.log.read())
            if found:
                return found.group(1).rstrip("/") + "/session"
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        self.log.seek(0)
        raise RuntimeError("Firefox did not start its BiDi agent:\n" + self.log.read())

    def _run(self, coroutine, timeout=60):
        return asyncio.run_coroutine_threadsafe(coroutine, self._loop).result(timeout)

    async def _open(self, address):
        self._socket = await websockets.connect(address, max_size=None)
        self._loop.create_task(self._read())

    async def _read(self):
        async for text in self._socket:
            message = json.loads(text)
            if "id" in message and message["id"] in self._answers:
                self._answers.pop(message["id"]).set_result(message)

    async def _call(self, method, params):
        number = next(self._ids)
        answer = self._loop.create_future()
        self._answers[number] = answer
        await self._socket.send(json.dumps({"id": number, "method": method, "params": params}))
        return await answer

    def call(self, method, params):
        message = self._run(self._call(method, params))
        if message.get("type") == "error":
            raise RuntimeError("%s: %s %s" % (method, message["error"], message.get("message")))
        return message["result"]

    def _fit(self, context):
        if self.phone:
            self.call("browsingContext.setViewport", {
                "context": context, "devicePixelRatio": 3,
                "viewport": {"width": self.phone[0], "height": self.phone[1]}})
        else:
            self.call("browsingContext.setViewport", {
                "context": context, "viewport": {"width": 1024, "height": 800}})

    # The calls the tests make, as in chromium.py.
    def get(self, url):
        self.call("browsingContext.navigate", {"context": self.context, "url": url,
                                               "wait": "complete"})

    def script(self, body, *args):
        """Runs the function body `body` in the page with `args` (strings, numbers, booleans)."""
        result = self.call("script.callFunction", {
            "functionDeclaration": "async function() {\n%s\n}" % body,
            "arguments": [{"type": "string", "value": arg} if isinstance(arg, str) else
                          {"type": "boolean", "value": arg} if isinstance(arg, bool) else
                          {"type": "number", "value": arg} for arg in args],
            "target": {"context": self.context}, "awaitPromise": True,
            "resultOwnership": "none"})
        if result["type"] == "exception":
            raise RuntimeError("the page's script failed: %s" %
                               result["exceptionDetails"].get("text"))
        return _value(result["result"])

    def before_load(self, source):
        """Runs `source` in each page of this browser before the page's own script."""
        self.call("script.addPreloadScript",
                  {"functionDeclaration": "() => {\n%s\n}" % source})

    def keys(self, *keys, held=()):
        """Types each of `keys` (characters, or selenium's Keys) with `held` held down."""
        actions = [{"type": "keyDown", "value": key} for key in held]
        for key in "".join(keys):
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        actions += [{"type": "keyUp", "value": key} for key in reversed(held)]
        self.call("input.performActions", {"context": self.context, "actions": [
            {"type": "key", "id": "keyboard", "actions": actions}]})
        self.call("input.releaseActions", {"context": self.context})

    def click(self, selector, touch=False):
        """A click of the mouse, or a tap, in the middle of the element `selector` finds."""
        found = self.call("script.evaluate", {
            "expression": "document.querySelector(%s)" % json.dumps(selector),
            "target": {"context": self.context}, "awaitPromise": False})["result"]
        if found.get("type") != "node":
            raise RuntimeError("no element %s on the page" % selector)
        self.call("input.performActions", {"context": self.context, "actions": [{
            "type": "pointer", "id": "touch" if touch else "mouse",
            "parameters": {"pointerType": "touch" if touch else "mouse"},
            "actions": [
                {"type": "pointerMove", "x": 0, "y": 0,
                 "origin": {"type": "element", "element": {"sharedId": found["sharedId"]}}},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})
        self.call("input.releaseActions", {"context": self.context})

    def resize(self, width, height):
        """Shows the page as a phone of that size in CSS pixels."""
        self.phone = (width, height)
        self._fit(self.context)

    def new_tab(self):
        self.context = self.call("browsingContext.create", {"type": "tab"})["context"]
        self._fit(self.context)
        return self.context

    def tab(self):
        return self.context

    def switch(self, context):
        self.context = context
        self.call("browsingContext.activate", {"context": context})

    def close_tab(self):
        self.call("browsingContext.close", {"context": self.context})

    def quit(self):
        try:
            self._run(self._call("browser.close", {}), timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self._loop.call_soon_threadsafe(self._loop.stop)
