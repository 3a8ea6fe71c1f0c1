"""Drives the lesson page in headless Chromium: web_browser.py URL PICTURES RUNS.

PICTURES holds the headless console's .pixels snapshots, RUNS the server's run folders.
"""
import datetime
import os
import sys
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from chromium import chromium

url, pictures, runs = sys.argv[1:4]

# The canvas as 200 lines of 320 palette digits, as the .pixels snapshots have it.
CANVAS_DIGITS = """
const data = document.getElementById("screen").getContext("2d").getImageData(0, 0, 320, 200).data;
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
        got = driver.execute_script(CANVAS_DIGITS)[:rows]
        if got == want:
            return
        time.sleep(0.1)
    wrong = next(y for y in range(rows) if got[y] != want[y])
    fail("the canvas does not show %s: row %d is\n%s\nexpected\n%s" % (name, wrong, got[wrong],
                                                                       want[wrong]))


def press(driver, *keys):
    ActionChains(driver).send_keys(*keys).perform()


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
        driver.find_element(By.CSS_SELECTOR, "#keys button[data-text=' ']").click()
    else:
        press(driver, " ")


class Tab:
    """A tab of its own with a run of its own: its window handle, its run's folder
    and whether it acts as a touch device."""

    def __init__(self, driver, touch=False):
        if driver.current_url.startswith("http"):
            driver.switch_to.new_window("tab")
        self.handle, self.touch = driver.current_window_handle, touch
        before = folders()
        driver.get(url)
        await_true(lambda: len(folders() - before) == 1, "no run folder appeared")
        (self.folder,) = folders() - before


# Takes the runs of the tabs from the title to the menu. The tabs go through
# each screen one after the other, so that the runs' pauses pass at once.
def walk_to_menu(driver, tabs):
    for tab in tabs:
        driver.switch_to.window(tab.handle)
        await_picture(driver, "title")
        if tab.touch:
            driver.execute_script("document.body.classList.add('touch')")
        space = driver.find_element(By.CSS_SELECTOR, "#keys button[data-text=' ']")
        if space.is_displayed() != tab.touch:
            fail("the on-screen keys are %s" % ("hidden" if tab.touch else "shown"))
        space_bar(driver, tab.touch)
    for screen in ["intro1", "intro2"]:
        for tab in tabs:
            driver.switch_to.window(tab.handle)
            await_picture(driver, screen)
            space_bar(driver, tab.touch)
    for tab in tabs:
        driver.switch_to.window(tab.handle)
        await_picture(driver, "menu")


# From the menu, takes the tab's student to the module as NAME, with lesson B.
def choose_lesson(driver, tab, name):
    driver.switch_to.window(tab.handle)
    press(driver, "b")
    await_picture(driver, "name")
    press(driver, name, Keys.ENTER)
    # The module's first row names it; the record it shows next holds the time of day.
    await_picture(driver, "module", 8)
    today = datetime.date.today().strftime("%m-%d-%Y").encode()
    want = b'"' + name.upper().encode() + b'","' + today + b'","Osmosis",'
    await_true(lambda: record(tab.folder).startswith(want),
               "the record in the run's folder is %r, expected %r..." % (record(tab.folder), want))


driver = chromium(".")
try:
    # Three tabs at once, each with a run of its own: two students take lesson B,
    # the second on a touch device; the third types the name's keys for lesson A,
    # whose module file is missing.
    first, second, third = Tab(driver), Tab(driver, touch=True), Tab(driver)
    walk_to_menu(driver, [first, second, third])
    choose_lesson(driver, first, "johnsmith")
    choose_lesson(driver, second, "maryjones")
    if record(first.folder).startswith(b'"MARYJONES"'):
        fail("the second tab wrote the first tab's record")

    # Keys with and without characters, accented letters among them, reach the
    # program as the headless script types them. A lesson whose module file is
    # missing ends the run with the sentence about that.
    driver.switch_to.window(third.handle)
    press(driver, "a")
    await_picture(driver, "name")
    press(driver, "Zoë", Keys.UP)
    ActionChains(driver).key_down(Keys.CONTROL).send_keys("b").key_up(Keys.CONTROL).perform()
    ActionChains(driver).key_down(Keys.ALT).send_keys("q").key_up(Keys.ALT).perform()
    press(driver, "Müllerx", Keys.BACKSPACE, Keys.LEFT, Keys.F1, "é")
    await_picture(driver, "typed")
    press(driver, Keys.ENTER)
    sentence = driver.find_element(By.ID, "sentence")
    await_true(lambda: "ORVANDE.KVX" in sentence.text and "missing" in sentence.text,
               "the page shows %r for a missing module" % sentence.text)

    # Closing the second tab ends its host and program, and its folder goes.
    driver.switch_to.window(second.handle)
    running = processes_in(second.folder)
    if len(running) < 2:
        fail("expected the host and the module in the run's folder, found %s" % running)
    driver.close()
    await_true(lambda: second.folder not in folders(), "the closed tab's run folder is still there")
    await_true(lambda: not processes_in(second.folder), "processes of the closed tab still run")
    if first.folder not in folders():
        fail("closing one tab ended the other's run")

    # The first tab's module ends at a key: the run ends with the plain sentence.
    driver.switch_to.window(first.handle)
    press(driver, " ")
    sentence = driver.find_element(By.ID, "sentence")
    await_true(lambda: sentence.text == "The lesson has ended.",
               "the page shows %r at the end" % sentence.text)
    if not driver.find_element(By.ID, "again").is_displayed():
        fail("no Start again button")
    await_true(lambda: first.folder not in folders(), "the ended run's folder is still there")
    # Start again gives a new run, in a folder of its own, that takes keys: the
    # space bar brings the first introduction page, whose top rows, above its
    # second paragraph, come before the page's first pause.
    before = folders()
    driver.find_element(By.ID, "again").click()
    await_picture(driver, "title")
    await_true(lambda: len(folders() - before) == 1, "Start again made no run folder")
    press(driver, " ")
    await_picture(driver, "intro1", 96)
finally:
    driver.quit()
