"""Debian's shellinabox, a web terminal, serving the console's terminal backend with
text cells, beside the console's own web backend, in the same run and the same
headless Chromium, both running bench/key_count through a counting relay on
loopback (tests/e2e/cut_proxy.py): key to screen, bytes per key, and memory per
further session.

usage: shellinabox.py BUILD_DIR

Runs with Debian's python3, which has python3-selenium and python3-websockets."""

import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import proc_usage
from figures import markdown_table
from web_resume import Server, fail, wait_for

E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "e2e")
sys.path.insert(0, E2E)
from chromium import chromium  # noqa: E402
from cut_proxy import CutProxy  # noqa: E402

KEYS = 30
FURTHER_SESSIONS = 4
SETTLE_SECONDS = 0.3

# Installed before each page's own script: when each key went down, when the canvas was
# drawn and when the document's text changed (a terminal's cursor blinks by its
# attributes, which are left out).
PROBE = """
window.__probe = {keys: [], drawn: [], changed: []};
document.addEventListener("keydown", () => window.__probe.keys.push(performance.now()), true);
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function (...args) {
  put.apply(this, args);
  window.__probe.drawn.push(performance.now());
};
new MutationObserver(() => window.__probe.changed.push(performance.now()))
  .observe(document, {childList: true, characterData: true, subtree: true});
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def tree_pss_kb(pid):
    return sum(proc_usage.pss_kb(process) for process in proc_usage.descendants(pid))


def measure(driver, proxy, root_pid, url, changes, shown):
    """Key to screen (ms) and bytes per key, and PSS per further session (KB)."""
    from selenium.webdriver.common.action_chains import ActionChains
    driver.get(url)
    wait_for(lambda: driver.execute_script(shown), "the first screen did not show", seconds=20)
    time.sleep(1)
    latencies, sizes = [], []
    for _ in range(KEYS):
        keys = driver.execute_script("return window.__probe.keys.length")
        seen = driver.execute_script("return window.__probe.%s.length" % changes)
        before = proxy.to_client
        ActionChains(driver).send_keys("a").perform()
        wait_for(lambda: driver.execute_script("return window.__probe.%s.length" % changes) > seen,
                 "a key changed nothing on the screen", seconds=5)
        time.sleep(SETTLE_SECONDS)
        down, changed = driver.execute_script(
            "return [window.__probe.keys[%d], window.__probe.%s[%d]]" % (keys, changes, seen))
        if down is None:
            fail("the page saw no key")
        latencies.append(changed - down)
        sizes.append(proxy.to_client - before)
    one = tree_pss_kb(root_pid)
    processes = len(proc_usage.descendants(root_pid))
    for _ in range(FURTHER_SESSIONS):
        driver.switch_to.new_window("tab")
        driver.get(url)
    # Each session is at least a console and its program.
    wait_for(lambda: len(proc_usage.descendants(root_pid)) >= processes + 2 * FURTHER_SESSIONS,
             "the further sessions did not start", seconds=20)
    time.sleep(2)
    further = (tree_pss_kb(root_pid) - one) / FURTHER_SESSIONS
    return latencies, sizes, further


def ours(console, served, scratch, driver):
    server = Server(console, served, scratch, "./key_count")
    proxy = CutProxy(server.port)
    try:
        return measure(driver, proxy, server.process.pid, "http://127.0.0.1:%d/" % proxy.port,
                       "drawn", "return window.__probe.drawn.length > 0")
    finally:
        proxy.close()
        server.stop()


def theirs(console, served, scratch, driver):
    port = free_port()
    daemon = subprocess.Popen(
        ["shellinaboxd", "-t", "--localhost-only", "-p", str(port), "--no-beep", "-s",
         "/:%d:%d:%s:%s --terminal --form text ./key_count" % (os.getuid(), os.getgid(), served,
                                                                console)],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    proxy = CutProxy(port)
    try:
        wait_for(lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0,
                 "shellinaboxd did not listen")
        return measure(driver, proxy, daemon.pid, "http://127.0.0.1:%d/" % proxy.port,
                       "changed", "return document.body.innerText.includes('Keys: 0')")
    finally:
        proxy.close()
        os.killpg(daemon.pid, 15)
        daemon.wait(10)


def figure(values, digits):
    return "%.*f (%.*f–%.*f)" % (digits, statistics.median(values), digits, min(values), digits,
                                 max(values))


def main():
    build = os.path.abspath(sys.argv[1])
    if shutil.which("shellinaboxd") is None:
        print("skipped: shellinabox is not installed (Debian's package shellinabox; "
              "it starts a service of its own on port 4200, so ./benchmark does not install it)")
        return
    console = os.path.join(build, "bin", "console")
    with tempfile.TemporaryDirectory() as scratch:
        served = os.path.join(scratch, "lessons")
        os.mkdir(served)
        shutil.copy(os.path.join(build, "bench", "key_count"), served)
        figures = {}
        for name, side in (("the console's web backend", ours), ("shellinabox", theirs)):
            print(f"shellinabox: {name}", file=sys.stderr, flush=True)
            driver = chromium(scratch)
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
            try:
                figures[name] = side(console, served, scratch, driver)
            finally:
                driver.quit()
    us, them = figures["the console's web backend"], figures["shellinabox"]
    rows = [
        ("key → screen in Chromium, ms, median (min–max)", figure(us[0], 2), figure(them[0], 2),
         "ahead of shellinabox"),
        ("bytes from the server per key, B", figure(us[1], 0), figure(them[1], 0),
         "ahead of shellinabox"),
        ("PSS per further session, MB", "%.2f" % (us[2] / 1024), "%.2f" % (them[2] / 1024),
         "ahead of shellinabox"),
    ]
    print(f"{KEYS} keys to each, {FURTHER_SESSIONS} further sessions, at a load average of "
          f"{os.getloadavg()[0]:.1f}; shellinabox runs console --terminal --form text")
    print(markdown_table(("figure", "the console's web backend", "shellinabox", "goal"), rows))


if __name__ == "__main__":
    main()
