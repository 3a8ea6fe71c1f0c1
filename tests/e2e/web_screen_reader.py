"""Reads the lesson page as a screen reader does, in a headless browser:
web_screen_reader.py BROWSER URL SNAPSHOTS, where BROWSER is chromium or firefox and
SNAPSHOTS holds the headless console's .text snapshots of the same screens. Chromium's
accessibility tree is read where Chromium has it; Firefox's page text."""
import os
import sys
import time

from selenium.webdriver.common.keys import Keys

from chromium import browser

name, url, snapshots = sys.argv[1:4]

# Installed before the page's script: every announcement the live regions gain, as its lines.
SAID_LOG = """
window.__said = [];
document.addEventListener("DOMContentLoaded", () => {
  new MutationObserver((changes) => {
    for (const change of changes)
      for (const node of change.addedNodes)
        if (change.target.parentElement.id === "said")
          window.__said.push(node.textContent.replace(/\\n$/, "").split("\\n"));
  }).observe(document.getElementById("said"), {childList: true, subtree: true});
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
    if not hasattr(driver, "driver"):
        return driver.script("return [...document.getElementById('text').children]"
                             ".map((line) => line.textContent.trimEnd()).filter(Boolean)")
    nodes = driver.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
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
    return driver.script("return window.__said")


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
    driver.keys(*keys)


def await_said(driver, start, check, what):
    """Waits until the announcements since `start` pass `check`."""
    for _ in range(50):
        got = said(driver)[start:]
        if check(got):
            return got
        time.sleep(0.1)
    fail("%s: the live region said %r" % (what, got))


driver = browser(name, ".")
try:
    driver.before_load(SAID_LOG)
    driver.get(url)
    focused = driver.script(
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

    # A name too short: the program asks again, and its prompt is said again.
    start = len(said(driver))
    press(driver, "jo")
    await_said(driver, start, lambda got: "".join(sum(got, [])) == "jo", "typing a short name")
    press(driver, Keys.ENTER)
    await_screen(driver, "refused")
    prompt = [line.strip() for line in snapshot_lines("refused") if line][-1]
    await_said(driver, start, lambda got: got and got[-1] == [prompt],
               "asking again for the name")

    # A lost connection: once the run takes the page back, one line says so, and the screen
    # is not read again.
    start = len(said(driver))
    driver.script("socket.close()")
    await_said(driver, start, lambda got: got == [["The lesson is back."]],
               "coming back after a lost connection")
    await_screen(driver, "refused")
    # The screen's whole text came again with the run; a moment more shows nothing follows it.
    time.sleep(0.3)
    if said(driver)[start:] != [["The lesson is back."]]:
        fail("coming back said %r" % said(driver)[start:])

    # Keys typed with Insert held are the screen reader's: none reaches the program.
    start = len(said(driver))
    driver.keys("q", held=[Keys.INSERT])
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

    # The live regions keep the latest announcement alone.
    if driver.script("return document.querySelectorAll('#said > * > *').length") != 1:
        fail("the live regions keep more than the latest announcement")

    press(driver, "h", Keys.ENTER)
    for _ in range(100):
        if driver.script("return document.getElementById('end').offsetParent !== null"):
            break
        time.sleep(0.1)
    await_screen(driver, "end")
    role, text = driver.script("const end = document.getElementById('end');"
                               "return [end.getAttribute('role'), end.innerText]")
    if role != "alert" or "ORVANDE.KVX" not in text:
        fail("the end is %r as %r" % (text, role))
finally:
    driver.quit()
