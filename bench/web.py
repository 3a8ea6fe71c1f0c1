"""The web backend's figures: key to canvas, screen change to its announcement
and page load to the first flask pixel in headless Chromium, bytes from connect
to the menu (the screen's text apart too), and the page load during a flood of
half-open connections, each beside its goal. The idle runs are web_idle.py's.

usage: web.py BUILD_DIR LESSON_FOLDER [RUNS]

Runs with Debian's python3, which has python3-selenium and python3-websockets."""

import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from figures import cell, markdown_table

E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "e2e")
sys.path.insert(0, E2E)
from chromium import chromium
from cut_proxy import CutProxy
from web_client import server_user


# Installed before the page's own script: notes when each key went down and
# when the canvas was next drawn, and when it first showed a pixel of the flask.
PAGE_PROBE = """
window.__probe = {keys: [], drawn: [], firstPixel: null, said: [], textBytes: 0};
// The screen's text messages (kinds 4 and 7, alone or among the parts of a frame, kind 6),
// counted as the page gets them, inflated: their bytes before compression.
const countText = (bytes) => {
  if (bytes[0] === 4 || bytes[0] === 7) window.__probe.textBytes += bytes.length;
};
const onmessage = Object.getOwnPropertyDescriptor(WebSocket.prototype, "onmessage");
Object.defineProperty(WebSocket.prototype, "onmessage", {
  set(handler) {
    onmessage.set.call(this, (event) => {
      const bytes = new Uint8Array(event.data);
      if (bytes[0] !== 6) countText(bytes);
      for (let at = 1; bytes[0] === 6 && at < bytes.length;) {
        let size = bytes[at++];
        if (size & 0x80) size = (size & 0x7f) << 8 | bytes[at++];
        countText(bytes.subarray(at, at + size));
        at += size;
      }
      handler(event);
    });
  },
});
// An announcement goes into one of the live regions inside #said.
document.addEventListener("DOMContentLoaded", () => {
  new MutationObserver((changes) => {
    if (changes.some((change) => change.addedNodes.length)) window.__probe.said.push(performance.now());
  }).observe(document.getElementById("said"), {childList: true, subtree: true});
});
document.addEventListener("keydown", (event) => window.__probe.keys.push(performance.now()), true);
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function (image, x, y) {
  put.call(this, image, x, y);
  const now = performance.now();
  window.__probe.drawn.push(now);
  if (window.__probe.firstPixel === null) {
    const words = new Uint32Array(image.data.buffer);
    for (let i = 0; i < words.length; ++i)
      if (words[i] !== 0xff000000) { window.__probe.firstPixel = now; break; }
  }
};
"""

CANVAS_DIGITS = """
const data = document.getElementById("screen").getContext("2d").getImageData(0, 0, 320, 200).data;
let digits = "";
for (let at = 0; at < data.length; at += 4)
  digits += data[at] === 0 ? "0" : data[at] === 85 ? "1" : data[at + 1] === 85 ? "2" : "3";
return digits;
"""

SCREENS = ("title", "intro1", "intro2", "menu", "name")


def fail(message):
    raise RuntimeError(message)


def start_server(console, folder, runs_parent, *options, wrapper=()):
    process = subprocess.Popen([*wrapper, *server_user(runs_parent), console, "--web", "127.0.0.1:0",
                                *options, "./launcher"],
                               cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, TMPDIR=runs_parent, XDG_STATE_HOME=runs_parent),
                               text=True)
    line = process.stdout.readline()
    found = re.search(r"http://\S+", line)
    if not found:
        process.kill()
        fail("the web server did not start")
    return process, found[0]


def stop_server(process):
    process.send_signal(signal.SIGINT)
    process.wait(timeout=30)


def headless_pictures(build, console, folder, scratch):
    # The end-to-end tests' walk to the name prompt, snapshots on the way; Esc ends it there.
    walk = subprocess.run(["bash", "-c", 'source "$0" && snapshots_to_name',
                           os.path.join(E2E, "lib.sh")],
                          cwd=scratch, env=dict(os.environ, BUILD_DIR=build, CONSOLE=console),
                          capture_output=True, text=True, check=True).stdout
    script = os.path.join(scratch, "menu.script")
    with open(script, "w") as file:
        file.write(walk + "key Esc\n")
    subprocess.run([console, "--headless", "--script", script, "--timeout", "60", "./launcher"],
                   cwd=folder, capture_output=True, timeout=90)
    pictures = {}
    for name in SCREENS:
        with open(os.path.join(folder, name + ".pixels")) as file:
            pictures[name] = "".join(line.strip() for line in file)
        os.remove(os.path.join(folder, name + ".pixels"))
    return pictures


def browser(scratch):
    driver = chromium(scratch)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_PROBE})
    return driver


def await_canvas(driver, digits, timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if driver.execute_script(CANVAS_DIGITS) == digits:
            return
        time.sleep(0.02)
    fail("the canvas did not show the expected picture")


def browser_figures(pictures, proxy, proxy_url, scratch):
    """One page load: load to first flask pixel, bytes to the menu, key to canvas."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    driver = browser(scratch)
    try:
        driver.get(proxy_url)
        for screen in ("title", "intro1", "intro2"):
            await_canvas(driver, pictures[screen])
            ActionChains(driver).send_keys(" ").perform()
        await_canvas(driver, pictures["menu"])
        menu_bytes = proxy.to_client
        text_bytes = driver.execute_script("return window.__probe.textBytes")
        first_pixel = driver.execute_script("return window.__probe.firstPixel")
        ActionChains(driver).send_keys("b").perform()
        await_canvas(driver, pictures["name"])
        latencies, announced = [], []
        for key in ["a", Keys.BACKSPACE] * 20:
            before = driver.execute_script("return window.__probe.drawn.length")
            said = driver.execute_script("return window.__probe.said.length")
            keys = driver.execute_script("return window.__probe.keys.length")
            ActionChains(driver).send_keys(key).perform()
            for _ in range(200):
                if driver.execute_script("return window.__probe.said.length") > said:
                    break
                time.sleep(0.005)
            down, drawn, spoken = driver.execute_script(
                "return [window.__probe.keys[%d], window.__probe.drawn[%d], window.__probe.said[%d]]"
                % (keys, before, said))
            if down is not None and drawn is not None:
                latencies.append(drawn - down)
            # From the key, so the figure holds the whole way from the screen's change.
            if down is not None and spoken is not None:
                announced.append(spoken - down)
        return first_pixel, menu_bytes, latencies, announced, text_bytes
    finally:
        driver.quit()


FLOOD_CONNECTIONS = 5000
FLOOD_TOKEN = "0123456789abcdef-bench"


def flood_figures(console, folder, scratch, runs, wrapper=()):
    """Page loads, s, while FLOOD_CONNECTIONS connections from the same address
    each hold part of a request: the end-to-end flood test's client, its
    browser started once half of them are held."""
    loads = []
    for _ in range(runs):
        server, url = start_server(console, folder, tempfile.mkdtemp(dir=scratch),
                                   "--token", FLOOD_TOKEN, wrapper=wrapper)
        try:
            flood = subprocess.run(["/usr/bin/python3", "-B", os.path.join(E2E, "web_flood.py"),
                                    url, str(FLOOD_CONNECTIONS)],
                                   cwd=scratch, capture_output=True, text=True, timeout=120)
        finally:
            stop_server(server)
        found = re.search(r"page load during (\d+) half-open connections: ([0-9.]+) s",
                          flood.stdout)
        if flood.returncode != 0 or not found:
            fail("the flood client failed: " + (flood.stdout + flood.stderr).strip())
        loads.append(float(found[2]))
    return loads


def main():
    build, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    console = os.path.join(build, "bin", "console")
    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        pictures = headless_pictures(build, console, folder, scratch)
        first_pixels, latencies, sent, announced, text_sent = [], [], [], [], []
        for run in range(1, runs + 1):
            print(f"web run {run} of {runs}: Chromium", file=sys.stderr, flush=True)
            server, url = start_server(console, folder, tempfile.mkdtemp(dir=scratch))
            # A relay that is never cut, for its count of the bytes sent to the browser.
            proxy = CutProxy(int(url.rsplit(":", 1)[1].strip("/")))
            try:
                # The bytes are counted up to the menu only: the proxy's count is read there.
                first_pixel, menu_bytes, keys, spoken, text_bytes = browser_figures(
                    pictures, proxy, f"http://127.0.0.1:{proxy.port}/", scratch)
                announced += spoken
                text_sent.append(text_bytes)
                first_pixels.append(first_pixel)
                latencies += keys
                sent.append(menu_bytes)
            finally:
                proxy.close()
                stop_server(server)
        rows.append(("key to canvas, ms", cell(latencies, 1),
                     "max %.1f" % max(latencies), "≤ 16.7, median ≤ 5"))
        rows.append(("key to its announcement in the live region, ms", cell(announced, 1),
                     "max %.1f" % max(announced), "≤ 250, median ≤ 16.7"))
        rows.append(("screen text to the menu, message bytes before compression, KB",
                     cell([b / 1024 for b in text_sent], 1), "", "≤ 2"))
        rows.append(("page load to first flask pixel, ms", cell(first_pixels, 1), "", "≤ 150"))
        rows.append(("bytes from connect to the menu, page included, KB",
                     cell([b / 1024 for b in sent], 1), "", "≤ 30"))
        print(f"web runs: page loads during {FLOOD_CONNECTIONS} half-open connections",
              file=sys.stderr, flush=True)
        for label, wrapper in (("the server's default limits", ()),
                               ("1 024 descriptors", ("prlimit", "--nofile=1024:1024", "--"))):
            loads = flood_figures(console, folder, scratch, runs, wrapper)
            rows.append((f"page load during {FLOOD_CONNECTIONS} half-open connections from "
                         f"one address, {label}, s", "%.3f (%.3f–%.3f)" % (
                             statistics.median(loads), min(loads), max(loads)),
                         "max %.3f" % max(loads), "≤ 1"))
    print(markdown_table(("figure", "median (min–max)", "", "goal"), rows))


if __name__ == "__main__":
    main()
