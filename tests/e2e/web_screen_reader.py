"""Reads the lesson page as a screen reader does, in headless Chromium:
web_screen_reader.py URL SNAPSHOTS, where SNAPSHOTS holds the headless console's
.text snapshots of the same screens."""
import os
import sys
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from chromium import chromium

url, snapshots = sys.argv[1:3]

# Installed before the page's script: every announcement the live region gains, as its lines.
SAID_LOG = """
window.__said = [];
document.addEventListener("DOMContentLoaded", () => {
  new MutationObserver((changes) => {
    for (const change of changes)
      for (const node of change.addedNodes)
        window.__said.push(node.textContent.replace(/\\n$/, "").split("\\n"));
  }).observe(document.getElementById("said"), {childList: true});
});
"""


def fail(message):
    sys.exit("FAIL: " + message)


def snapshot_lines(name):
    """The snapshot's rows with U+FFFD read as spaces, the block cursor taken
    out as the page takes it, and trailing spaces aside."""
    with open(os.path.join(snapshots, name + ".text"), encoding="utf-8") as file:
        return [line.rstrip("\n").replace("\ufffd", " ").replace("\u2588", " ").rstrip()
                for line in file]


def tree_lines(driver):
    """The text lines the accessibility tree holds under the screen's text, in order."""
    nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    by_id = {node["nodeId"]: node for node in nodes}
    region = [node for node in nodes
              if node.get("name", {}).get("value") == "Lesson screen text"]
    if len(region) != 1:
        fail("the tree has %d nodes named 'Lesson screen text'" % len(region))
    lines = []

    def walk(node):
        if node.get("role", {}).get("value") == "StaticText":
            lines.append(node["name"]["value"])
            return
        for child in node.get("childIds", []):
            if child in by_id:
                walk(by_id[child])

    walk(region[0])
    return lines


def await_screen(driver, name):
    want = [line for line in snapshot_lines(name) if line]
    for _ in range(100):
        got = tree_lines(driver)
        if got == want:
            return
        time.sleep(0.1)
    fail("the accessibility tree does not hold %s:\n%s\nexpected\n%s" %
         (name, "\n".join(got), "\n".join(want)))


def said(driver):
    return driver.execute_script("return window.__said")


def heard_once(got, old, new):
    """Whether the announcements `got`, going from screen `old` to screen `new`,
    say each line of `new` that differs from the same row of `old` once and
    nothing else. A line the same as before is said once where the program
    cleared the screen before drawing it again, and not at all where the
    picture showed no frame in between."""
    old = snapshot_lines(old) if old else [""] * 25
    changed = [line.strip() for row, line in enumerate(snapshot_lines(new))
               if line and line != old[row]]
    kept = [line.strip() for row, line in enumerate(snapshot_lines(new))
            if line and line == old[row]]
    rest = list(got)
    for line in changed:
        if line not in rest:
            return False
        rest.remove(line)
    return len(rest) == len(set(rest)) and all(line in kept for line in rest)


def press(driver, *keys):
    ActionChains(driver).send_keys(*keys).perform()


driver = chromium(".")
try:
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": SAID_LOG})
    driver.get(url)
    focused = driver.execute_script(
        "return document.activeElement.getAttribute('aria-label')")
    if focused != "Lesson keyboard: type here":
        fail("the focus is on %r" % focused)

    # A whole choice: each screen's tree, and each new line announced once.
    screens = [(None, "title"), (" ", "intro1"), (" ", "intro2"), (" ", "menu"), ("a", "name")]
    previous = None
    for key, screen in screens:
        # The title's lines may be said before the first look at the log.
        start = len(said(driver)) if key else 0
        if key:
            press(driver, key)
        await_screen(driver, screen)
        # A screen drawn over several frames is said in the order it was drawn.
        for _ in range(50):
            got = [line for lines in said(driver)[start:] for line in lines]
            if heard_once(got, previous, screen):
                break
            time.sleep(0.1)
        else:
            fail("going to %s the live region said\n%s\nexpected the screen's lines once:\n%s" %
                 (screen, "\n".join(got), "\n".join(snapshot_lines(screen))))
        previous = screen

    # Keys typed with Insert held are the screen reader's: none reaches the program.
    start = len(said(driver))
    ActionChains(driver).key_down(Keys.INSERT).send_keys("q").key_up(Keys.INSERT).perform()
    press(driver, "johnsmith")
    await_screen(driver, "typed")
    press(driver, Keys.BACKSPACE)
    await_screen(driver, "rubbed")
    time.sleep(0.3)
    typed = said(driver)[start:]
    letters = "".join(line for lines in typed[:-1] for line in lines)
    if letters != "johnsmith" or typed[-1] != ["h"]:
        fail("typing the name and a backspace said %r" % typed)

    # A cursor that only blinks or moves, and rows drawn again, say nothing more.
    time.sleep(0.5)
    if len(said(driver)) != start + len(typed):
        fail("the live region said %r with no change" % said(driver)[start + len(typed):])

    press(driver, "h", Keys.ENTER)
    alert = driver.find_element("id", "end")
    for _ in range(100):
        if alert.is_displayed():
            break
        time.sleep(0.1)
    await_screen(driver, "end")
    if alert.get_attribute("role") != "alert" or "ORVANDE.KVX" not in alert.text:
        fail("the end is %r as %r" % (alert.text, alert.get_attribute("role")))
finally:
    driver.quit()
