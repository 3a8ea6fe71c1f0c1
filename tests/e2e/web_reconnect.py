"""A web run outlives its connection, in headless Chromium:
web_reconnect.py SNAPSHOTS LAUNCHER_URL LAUNCHER_RUNS CUT_URL CUT_RUNS TAKEOVER_URL TAKEOVER_RUNS

The launcher's server serves the lessons, the other two key-log, which appends each key
it gets to keys.txt in its run's folder. SNAPSHOTS holds the headless console's .text
snapshots of the launcher's screens. The cases run at once, each in a browser of its own.
"""
import os
import sys
import threading
import time
import traceback

from selenium.webdriver.common.action_chains import ActionChains

from chromium import chromium
from cut_proxy import CutProxy

snapshots = sys.argv[1]
launcher_url, launcher_runs, cut_url, cut_runs, takeover_url, takeover_runs = sys.argv[2:8]
SECRET_KEY = "lessons.run"
ELSEWHERE = "The lesson continues in another tab."


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


def await_true(check, what, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.05)
    fail(what() if callable(what) else what)


def folders(runs):
    return {name for name in os.listdir(runs) if name.startswith("lessons-run-")}


def only_folder(runs):
    await_true(lambda: len(folders(runs)) == 1, "expected one run folder in %s" % runs)
    return os.path.join(runs, next(iter(folders(runs))))


def keys_in(folder):
    try:
        with open(os.path.join(folder, "keys.txt"), "rb") as file:
            return file.read().decode()
    except FileNotFoundError:
        return ""


def await_keys(folder, want):
    await_true(lambda: keys_in(folder) == want,
               lambda: "the program got %r, expected %r" % (keys_in(folder), want))


def secret(driver):
    return driver.execute_script("return sessionStorage.getItem(%r)" % SECRET_KEY)


def press(driver, keys):
    ActionChains(driver).send_keys(keys).perform()


def line(driver):
    return driver.execute_script("return document.getElementById('line').textContent")


def normal(text):
    return text.replace("\ufffd", " ").replace("\u2588", " ").rstrip()


def snapshot(name):
    with open(os.path.join(snapshots, name + ".text"), encoding="utf-8") as file:
        return [normal(row.rstrip("\n")) for row in file]


def page_text(driver):
    rows = driver.execute_script(
        "return [...document.getElementById('text').children].map((row) => row.textContent)")
    return [normal(row) for row in rows]


def await_screen(driver, name):
    want = snapshot(name)
    await_true(lambda: page_text(driver) == want,
               lambda: "the page does not show %s:\n%s" % (name, "\n".join(page_text(driver))))


def cut_while_typing():
    """The network is cut for 5 s while letters are typed: every letter reaches the
    program once, the picture stays with "Reconnecting..." meanwhile, and the run is
    the same."""
    proxy = CutProxy(int(cut_url.rsplit(":", 1)[1].strip("/")))
    driver = chromium(".")
    try:
        driver.get("http://127.0.0.1:%d/" % proxy.port)
        await_true(lambda: secret(driver), "the page got no secret")
        folder = only_folder(cut_runs)
        press(driver, "ab")
        await_keys(folder, "ab")
        typed = "ab"
        proxy.cut()
        await_true(lambda: line(driver) == "Reconnecting\u2026",
                   lambda: "the page shows %r after the cut" % line(driver))
        for letter in "cdefghij":
            press(driver, letter)
            typed += letter
            time.sleep(0.6)
        if keys_in(folder) != "ab":
            fail("keys reached the program through a cut network: %r" % keys_in(folder))
        proxy.mend()
        press(driver, "k")
        await_keys(folder, typed + "k")
        await_true(lambda: line(driver) == "", "the page still says %r" % line(driver))
        if folders(cut_runs) != {os.path.basename(folder)}:
            fail("the cut gave a new run: %s" % folders(cut_runs))
    finally:
        driver.quit()
        proxy.close()


def second_tab():
    """A second tab with the run's secret takes the run over; the first says so in one
    line and sends nothing more."""
    first = chromium(".")
    second = None
    try:
        first.get(takeover_url)
        await_true(lambda: secret(first), "the first tab got no secret")
        folder = only_folder(takeover_runs)
        press(first, "x")
        await_keys(folder, "x")
        second = chromium(".")
        second.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "sessionStorage.setItem(%r, %r)" % (SECRET_KEY, secret(first))})
        second.get(takeover_url)
        await_true(lambda: line(first) == ELSEWHERE,
                   lambda: "the first tab shows %r" % line(first))
        press(first, "z")
        press(second, "y")
        await_keys(folder, "xy")
        if len(folders(takeover_runs)) != 1:
            fail("the second tab got a run of its own")
        # The first tab does not come back for its run.
        time.sleep(1.5)
        press(second, "w")
        await_keys(folder, "xyw")
        if line(first) != ELSEWHERE or line(second) != "":
            fail("the tabs show %r and %r" % (line(first), line(second)))
    finally:
        first.quit()
        if second:
            second.quit()


def touch(driver, selector):
    """A tap with a finger at the middle of the element."""
    x, y = driver.execute_script(
        "const box = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [box.x + box.width / 2, box.y + box.height / 2]", selector)
    driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                           {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def check_layout(driver, when):
    """The picture at least 300 px wide and in view; every touch key at least 24 x 24 and
    wholly in view."""
    width, height, boxes = driver.execute_script("""
        const box = (element) => { const r = element.getBoundingClientRect();
          return [element.getAttribute("aria-label") || element.textContent, r.left, r.top,
                  r.width, r.height]; };
        return [innerWidth, innerHeight, [box(document.getElementById("screen")),
          ...[...document.querySelectorAll("#keys button, #full")].map(box)]];""")
    for index, (name, left, top, box_width, box_height) in enumerate(boxes):
        if index == 0 and box_width < 300:
            fail("%s the picture is %.0f px wide" % (when, box_width))
        if box_width < 24 or box_height < 24:
            fail("%s the key %r is %.0f x %.0f px" % (when, name, box_width, box_height))
        if left < 0 or top < 0 or left + box_width > width + 0.5 or top + box_height > height + 0.5:
            fail("%s %r at %.0f,%.0f (%.0f x %.0f) is not wholly in the %d x %d view" %
                 (when, name or "the picture", left, top, box_width, box_height, width, height))


def phone():
    """On a 360 x 640 phone, taps alone take the student from the title to the module,
    through a reload at the menu; the device keyboard types the menu's letter and, as
    an Android keyboard composes it, the name."""
    driver = chromium(".", phone=(360, 640))
    try:
        driver.get(launcher_url)
        await_screen(driver, "title")
        folder = only_folder(launcher_runs)
        check_layout(driver, "on the title screen")
        for screen in ["intro1", "intro2", "menu"]:
            touch(driver, "#keys button[data-text=' ']")
            await_screen(driver, screen)

        driver.refresh()
        await_screen(driver, "menu")
        if only_folder(launcher_runs) != folder:
            fail("the reload got a new run")

        touch(driver, "#keyboard")
        if driver.execute_script("return document.activeElement.id") != "typing":
            fail("the letters key did not open the device keyboard")
        # The device keyboard takes the lower half of the screen.
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 360, "height": 330, "deviceScaleFactor": 3,
                                "mobile": True})
        driver.execute_cdp_cmd("Input.insertText", {"text": "b"})
        await_screen(driver, "name")
        check_layout(driver, "with the device keyboard open")
        name = "Anna Berg"
        for length in range(1, len(name) + 1):
            driver.execute_cdp_cmd("Input.imeSetComposition", {
                "text": name[:length], "selectionStart": length, "selectionEnd": length})
        driver.execute_cdp_cmd("Input.insertText", {"text": name})
        await_screen(driver, "typed")
        touch(driver, "#keys button[data-code='Enter']")
        record = os.path.join(folder, "HAVRISK.DAT")

        def written():
            try:
                with open(record, "rb") as file:
                    return file.read()
            except FileNotFoundError:
                return b""
        await_true(lambda: written().startswith(b'"ANNA BERG","'),
                   lambda: "the record is %r" % written())
    finally:
        driver.quit()


failures = []


def case(test):
    try:
        test()
    except Exception as error:
        detail = str(error) if isinstance(error, Failure) else traceback.format_exc()
        failures.append("%s: %s" % (test.__name__, detail))


threads = [threading.Thread(target=case, args=(test,))
           for test in [phone, cut_while_typing, second_tab]]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
if failures:
    sys.exit("FAIL: " + "\nFAIL: ".join(failures))
