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


# Opens the page in the current tab and takes the student to the module as
# NAME, with lesson B; returns the run's folder. On a touch device the space
# bar is the on-screen key.
def choose_lesson(driver, name, touch=False):
    before = folders()
    driver.get(url)
    await_picture(driver, "title")
    await_true(lambda: len(folders() - before) == 1, "no run folder appeared")
    (folder,) = folders() - before
    if touch:
        driver.execute_script("document.body.classList.add('touch')")
    space = driver.find_element(By.CSS_SELECTOR, "#keys button[data-text=' ']")
    if space.is_displayed() != touch:
        fail("the on-screen keys are %s" % ("hidden" if touch else "shown"))
    for screen in ["intro1", "intro2", "menu"]:
        if touch:
            space.click()
        else:
            press(driver, " ")
        await_picture(driver, screen)
    press(driver, "b")
    await_picture(driver, "name")
    press(driver, name, Keys.ENTER)
    # The module's first row names it; the record it shows next holds the time of day.
    await_picture(driver, "module", 8)
    today = datetime.date.today().strftime("%m-%d-%Y").encode()
    want = b'"' + name.upper().encode() + b'","' + today + b'","Osmosis",'
    await_true(lambda: record(folder).startswith(want),
               "the record in the run's folder is %r, expected %r..." % (record(folder), want))
    return folder


driver = chromium(".")
try:
    first_tab = driver.current_window_handle
    first = choose_lesson(driver, "johnsmith")
    driver.switch_to.new_window("tab")
    second = choose_lesson(driver, "maryjones", touch=True)
    if record(first).startswith(b'"MARYJONES"'):
        fail("the second tab wrote the first tab's record")

    # Closing the second tab ends its host and program, and its folder goes.
    running = processes_in(second)
    if len(running) < 2:
        fail("expected the host and the module in the run's folder, found %s" % running)
    driver.close()
    await_true(lambda: second not in folders(), "the closed tab's run folder is still there")
    await_true(lambda: not processes_in(second), "processes of the closed tab still run")
    if first not in folders():
        fail("closing one tab ended the other's run")

    # The first tab's module ends at a key: the run ends with the plain sentence.
    driver.switch_to.window(first_tab)
    press(driver, " ")
    sentence = driver.find_element(By.ID, "sentence")
    await_true(lambda: sentence.text == "The lesson has ended.",
               "the page shows %r at the end" % sentence.text)
    if not driver.find_element(By.ID, "again").is_displayed():
        fail("no Start again button")
    await_true(lambda: first not in folders(), "the ended run's folder is still there")
    # Start again gives a new run. A lesson whose module file is missing ends it
    # with the sentence about that.
    driver.find_element(By.ID, "again").click()
    await_picture(driver, "title")
    for screen in ["intro1", "intro2", "menu"]:
        press(driver, " ")
        await_picture(driver, screen)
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
finally:
    driver.quit()
