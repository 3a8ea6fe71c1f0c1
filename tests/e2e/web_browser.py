"""Drives the lesson page in a headless browser: web_browser.py BROWSER URL PICTURES RUNS.

BROWSER is chromium or firefox, PICTURES holds the headless console's .pixels snapshots, RUNS
the server's run folders.
"""
import datetime
import os
import sys
import time

from selenium.webdriver.common.keys import Keys

from chromium import browser

name, url, pictures, runs = sys.argv[1:5]

# The canvas as 200 lines of 320 palette digits, as the .pixels snapshots have it.
CANVAS_DIGITS = """
// A page still loading has no canvas yet: its picture is no rows.
const canvas = document.getElementById("screen");
if (!canvas) return [];
const data = canvas.getContext("2d").getImageData(0, 0, 320, 200).data;
const colours = {"0,0,0": "0", "85,255,255": "1", "255,85,85": "2", "255,255,255": "3"};
let lines = [];
for (let y = 0; y < 200; ++y) {
  let line = "";
  for (let x = 0; x < 320; ++x) {
    const at = (y * 320 + x) * 4;
    line += colours[data[at] + "," + data[at + 1] + "," + data[at + 2]] || "?";
  }
  lines.push(line);
}
return lines;
"""


def fail(message):
    sys.exit("FAIL: " + message)


def expected(name, rows=200):
    with open(os.path.join(pictures, name + ".pixels")) as file:
        return [line.strip() for line in file][:rows]


def await_picture(driver, name, rows=200):
    want = expected(name, rows)
    for _ in range(150):
        got = driver.script(CANVAS_DIGITS)[:rows]
        if got == want:
            return
        time.sleep(0.1)
    if len(got) < rows:
        fail("the page shows no picture for %s" % name)
    wrong = next(y for y in range(rows) if got[y] != want[y])
    fail("the canvas does not show %s: row %d is\n%s\nexpected\n%s" % (name, wrong, got[wrong],
                                                                       want[wrong]))


def press(driver, *keys):
    driver.keys(*keys)


def focused(driver):
    return driver.script("return document.activeElement.id")


def text_of(driver, element):
    return driver.script("return document.getElementById(arguments[0]).innerText", element)


def shown(driver, selector):
    return driver.script("const found = document.querySelector(arguments[0]);"
                         "return Boolean(found && found.offsetParent)", selector)


def folders():
    return set(os.listdir(runs))


def await_true(check, what, tries=100):
    for _ in range(tries):
        if check():
            return
        time.sleep(0.1)
    fail(what)


def record(folder):
    with open(os.path.join(runs, folder, "HAVRISK.DAT"), "rb") as file:
        return file.read()


def processes_in(folder):
    path = os.path.realpath(os.path.join(runs, folder))
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            cwd = os.readlink("/proc/%s/cwd" % pid)
        except OSError:
            continue
        if cwd == path or cwd.startswith(path + "/") or cwd.startswith(path + " "):
            found.append(pid)
    return found


def space_bar(driver, touch):
    """The space bar: from the keyboard, or on a touch device the on-screen key."""
    if touch:
        driver.click("#keys button[data-text=' ']", touch=True)
    else:
        press(driver, " ")


class Tab:
    """A tab of its own with a run of its own: its window handle, its run's folder
    and whether it acts as a touch device."""

    def __init__(self, driver, touch=False):
        if driver.script("return location.protocol").startswith("http"):
            driver.new_tab()
        self.handle, self.touch = driver.tab(), touch
        before = folders()
        driver.get(url)
        await_true(lambda: len(folders() - before) == 1, "no run folder appeared")
        (self.folder,) = folders() - before


# Takes the runs of the tabs from the title to the menu. The tabs go through
# each screen one after the other, so that the runs' pauses pass at once.
def walk_to_menu(driver, tabs):
    for tab in tabs:
        driver.switch(tab.handle)
        await_picture(driver, "title")
        if tab.touch:
            driver.script("document.body.classList.add('touch')")
        if shown(driver, "#keys button[data-text=' ']") != tab.touch:
            fail("the on-screen keys are %s" % ("hidden" if tab.touch else "shown"))
        space_bar(driver, tab.touch)
    for screen in ["intro1", "intro2"]:
        for tab in tabs:
            driver.switch(tab.handle)
            await_picture(driver, screen)
            space_bar(driver, tab.touch)
    for tab in tabs:
        driver.switch(tab.handle)
        await_picture(driver, "menu")


# From the menu, takes the tab's student to the module as NAME, with lesson B. A phone's
# keyboard still composing the name's last word when the page's Enter is tapped: where the
# browser lets the test compose, the word shows over the picture and goes out before the Enter.
def choose_lesson(driver, tab, name):
    driver.switch(tab.handle)
    press(driver, "b")
    await_picture(driver, "name")
    if tab.touch and hasattr(driver, "driver"):
        typed, composed = name.rsplit(" ", 1)
        driver.driver.execute_cdp_cmd("Input.insertText", {"text": typed + " "})
        driver.driver.execute_cdp_cmd("Input.imeSetComposition", {
            "text": composed, "selectionStart": len(composed), "selectionEnd": len(composed)})
        await_true(lambda: shown(driver, "#composing") and text_of(driver, "composing") == composed,
                   "the word being composed is not over the picture")
        driver.click("#keys button[data-code='Enter']", touch=True)
        await_true(lambda: not shown(driver, "#composing"), "the composed word stays shown")
    else:
        press(driver, name.replace(" ", ""), Keys.ENTER)
        name = name.replace(" ", "")
    # The module's first row names it; the record it shows next holds the time of day.
    await_picture(driver, "module", 8)
    today = datetime.date.today().strftime("%m-%d-%Y").encode()
    want = b'"' + name.upper().encode() + b'","' + today + b'","Osmosis",'
    await_true(lambda: record(tab.folder).startswith(want),
               "the record in the run's folder is %r, expected %r..." % (record(tab.folder), want))


# Installed before the page's script: the keys the page locks for itself.
LOCK_LOG = """
if (navigator.keyboard && navigator.keyboard.lock) {
  const lock = navigator.keyboard.lock.bind(navigator.keyboard);
  navigator.keyboard.lock = (keys) => { window.__locked = keys; return lock(keys); };
}
"""

driver = browser(name, ".")
try:
    driver.before_load(LOCK_LOG)
    # Three tabs at once, each with a run of its own: two students take lesson B,
    # the second on a touch device; the third types the name's keys for lesson A,
    # whose module file is missing.
    first, second, third = Tab(driver), Tab(driver, touch=True), Tab(driver)
    walk_to_menu(driver, [first, second, third])
    choose_lesson(driver, first, "johnsmith")
    choose_lesson(driver, second, "mary jones")
    if record(first.folder).startswith(b'"MARY'):
        fail("the second tab wrote the first tab's record")

    # Keys with and without characters, accented letters among them, reach the
    # program as the headless script types them. A lesson whose module file is
    # missing ends the run with the sentence about that.
    driver.switch(third.handle)
    press(driver, "a")
    await_picture(driver, "name")

    # Control+M leaves the lesson field for the full-screen button, where keys are the page's
    # own and reach no lesson: Enter takes the page to full screen, with the focus back on the
    # lesson and, where the browser has it, the keyboard locked so that Esc is the lesson's.
    # A click leaves full screen and keeps the focus on the lesson.
    driver.keys("m", held=[Keys.CONTROL])
    await_true(lambda: focused(driver) == "full", "Control+M left the focus on %r" % focused(driver))
    press(driver, "x", Keys.ENTER)
    await_true(lambda: driver.script("return Boolean(document.fullscreenElement)"),
               "Enter on the full-screen button did not go to full screen")
    await_true(lambda: focused(driver) == "typing", "full screen left the focus on %r" %
               focused(driver))
    if driver.script("return Boolean(navigator.keyboard && navigator.keyboard.lock)"):
        await_true(lambda: driver.script("return window.__locked") == ["Escape"],
                   "full screen did not lock Esc for the lesson")
    driver.click("#full")
    await_true(lambda: not driver.script("return document.fullscreenElement"),
               "the full-screen button did not leave full screen")
    if focused(driver) != "typing":
        fail("the full-screen button took the focus to %r" % focused(driver))
    driver.keys("m", held=[Keys.CONTROL])
    driver.keys("m", held=[Keys.CONTROL])
    await_true(lambda: focused(driver) == "typing", "Control+M did not come back to the lesson")

    press(driver, "Zoë", Keys.UP)
    driver.keys("b", held=[Keys.CONTROL])
    driver.keys("q", held=[Keys.ALT])
    press(driver, "Müllerx", Keys.BACKSPACE, Keys.LEFT, Keys.F1, "é")
    await_picture(driver, "typed")
    press(driver, Keys.ENTER)
    await_true(lambda: "ORVANDE.KVX" in text_of(driver, "sentence") and
               "missing" in text_of(driver, "sentence"),
               "the page shows %r for a missing module" % text_of(driver, "sentence"))

    # Closing the second tab ends its host and program, and its folder goes.
    driver.switch(second.handle)
    running = processes_in(second.folder)
    if len(running) < 2:
        fail("expected the host and the module in the run's folder, found %s" % running)
    driver.close_tab()
    await_true(lambda: second.folder not in folders(), "the closed tab's run folder is still there")
    await_true(lambda: not processes_in(second.folder), "processes of the closed tab still run")
    if first.folder not in folders():
        fail("closing one tab ended the other's run")

    # The first tab's module ends at a key: the run ends with the plain sentence.
    driver.switch(first.handle)
    press(driver, " ")
    await_true(lambda: text_of(driver, "sentence") == "The lesson has ended.",
               "the page shows %r at the end" % text_of(driver, "sentence"))
    if not shown(driver, "#again"):
        fail("no Start again button")
    # The on-screen keys go with the lesson.
    driver.script("document.body.classList.add('touch')")
    if shown(driver, "#keys button"):
        fail("the on-screen keys are still shown once the lesson ended")
    await_true(lambda: first.folder not in folders(), "the ended run's folder is still there")
    # Start again gives a new run, in a folder of its own, that takes keys: the
    # space bar brings the first introduction page, whose top rows, above its
    # second paragraph, come before the page's first pause.
    before = folders()
    driver.click("#again")
    await_picture(driver, "title")
    await_true(lambda: len(folders() - before) == 1, "Start again made no run folder")
    press(driver, " ")
    await_picture(driver, "intro1", 96)
finally:
    driver.quit()
