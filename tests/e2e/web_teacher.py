"""The teacher's page: web_teacher.py LESSONS_URL LESSONS_TEACHER_URL KEYS_BASE STUDENTS_TOKEN
TEACHER_TOKEN KEYS_RUNS

The lessons' server serves the launcher, without tokens; the keys' server serves key-log, which
appends each key it gets to keys.txt in its run's folder, behind both tokens.
"""
import asyncio
import os
import sys
import time

import websockets
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from chromium import chromium
from cut_proxy import CutProxy
from web_client import (CLASS_RUN, WATCH, TIMEOUT, WebClientError, await_true, greet, key,
                        keys_in, run_client, status_of)

lessons_url, teacher_url, keys_base, students_token, teacher_token, keys_runs = sys.argv[1:7]
SEEN = "Your teacher can see this screen."
REFUSED = "The teacher's page needs the teacher's token"
PIXELS = """
const canvas = arguments[0] ? document.querySelector('.tile[data-run="' + arguments[0] + '"] canvas')
                            : document.getElementById("screen");
if (!canvas) return null;
const data = canvas.getContext("2d").getImageData(0, 0, 320, 200).data;
let text = "";
for (let at = 0; at < data.length; at += 4) text += data[at] + "," + data[at + 1] + ";";
return text;
"""

# Whether the page, with tiles up to 40, is no wider than its window, and all 40 are in sight.
FITS = """
for (let number = 1; tiles.size < 40; ++number) tileOf(number);
const last = [...document.querySelectorAll(".tile")].pop().getBoundingClientRect();
return [document.documentElement.scrollWidth <= innerWidth, last.bottom <= innerHeight,
        innerWidth, innerHeight];
"""


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


def wait_for(check, what, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.02)
    fail(what() if callable(what) else what)


def watched_line(driver):
    return driver.find_element(By.ID, "watched").text


def screen_text(driver):
    return driver.execute_script("return document.getElementById('text').textContent")


def tiles(teacher):
    return teacher.execute_script(
        "return [...document.querySelectorAll('.tile')].map(t => [t.dataset.run, "
        "t.querySelector('.name').textContent, t.querySelector('.where').textContent, "
        "t.classList.contains('ended')]);")


def records_table(teacher):
    """The rows of the teacher's class records table, by column title."""
    return teacher.execute_script(
        "const titles = [...document.querySelectorAll('#records-table th')].map(c => c.textContent);"
        "return [...document.querySelectorAll('#records-table tbody tr')].map(row => "
        "Object.fromEntries([...row.cells].map((cell, i) => [titles[i], cell.textContent])));")


def type_until(driver, keys, marker):
    """Types `keys` again until the screen shows `marker`: a screen drops the keys typed
    before it waits for one."""
    end = time.monotonic() + 60
    while marker not in screen_text(driver):
        if time.monotonic() > end:
            fail("the launcher did not show %r: %r" % (marker, screen_text(driver)))
        ActionChains(driver).send_keys(keys).perform()
        try:
            wait_for(lambda: marker in screen_text(driver), "", 2)
        except Failure:
            pass


def browser_cases():
    students = chromium(os.getcwd())
    teacher = chromium(os.getcwd())
    proxy = None
    try:
        tabs = []
        for _ in range(2):
            if tabs:
                students.switch_to.new_window("tab")
            students.get(lessons_url)
            wait_for(lambda: students.execute_script(PIXELS, 0).count("85,255") > 0,
                     "a student's page shows no title")
            tabs.append(students.current_window_handle)
        line = students.find_element(By.ID, "watched")
        if line.aria_role != "status" or line.get_attribute("aria-live") != "polite":
            fail("the students' line is a %s, live %s" % (line.aria_role,
                                                          line.get_attribute("aria-live")))
        if watched_line(students):
            fail("a student's page says it is seen with no teacher's page open")

        # The teacher's page goes through a relay whose network can be cut.
        port = int(teacher_url.split(":")[2].split("/")[0])
        proxy = CutProxy(port)
        teacher.get(teacher_url.replace(":%d/" % port, ":%d/" % proxy.port))
        for tab in tabs:
            students.switch_to.window(tab)
            wait_for(lambda: watched_line(students) == SEEN,
                     lambda: "a student's page says %r while watched" % watched_line(students))
        wait_for(lambda: len(tiles(teacher)) == 2, lambda: "the tiles are %r" % tiles(teacher))
        first, second = [tile[0] for tile in tiles(teacher)]
        if any(tile[1] != "not yet named" for tile in tiles(teacher)):
            fail("an unnamed run is shown as %r" % tiles(teacher))

        # A dropped connection: the page says so and comes back by itself.
        proxy.cut()
        wait_for(lambda: "trying again" in teacher.find_element(By.ID, "line").text,
                 "the teacher's page does not say its connection dropped")
        proxy.mend()
        wait_for(lambda: teacher.find_element(By.ID, "line").text == "" and
                 [tile[0] for tile in tiles(teacher)] == [first, second],
                 lambda: "the teacher's page did not come back: %r" % tiles(teacher))
        wait_for(lambda: watched_line(students) == SEEN, "the students' line did not come back")

        # A student who reloads, and one who comes while the page is open, are told at once;
        # the newcomer's run comes into the grid without a reload.
        students.refresh()
        wait_for(lambda: watched_line(students) == SEEN, "a reloaded student's page is not told")
        students.switch_to.new_window("tab")
        students.get(lessons_url)
        wait_for(lambda: watched_line(students) == SEEN, "a new student's page is not told")
        wait_for(lambda: len(tiles(teacher)) == 3, lambda: "the tiles are %r" % tiles(teacher))
        students.switch_to.window(tabs[0])

        # A key in the first tab, once its title waits for it: its thumbnail follows, to the
        # pixel, and says where the run is; the other stays.
        students.switch_to.window(tabs[0])
        wait_for(lambda: "Press S-Bar" in screen_text(students), "the title does not wait")
        pressed = time.monotonic()
        ActionChains(students).send_keys(" ").perform()
        wait_for(lambda: "=====" in screen_text(students), "the student's page did not move on")
        wait_for(lambda: teacher.execute_script(PIXELS, first) ==
                 students.execute_script(PIXELS, 0), "the thumbnail does not follow its run")
        print("a key to its thumbnail: %.0f ms" % ((time.monotonic() - pressed) * 1000))
        wait_for(lambda: tiles(teacher)[0][2] == "introduction" and tiles(teacher)[1][2] == "title",
                 lambda: "the places are %r" % tiles(teacher))

        # One run larger, with its screen text.
        teacher.find_element(By.CSS_SELECTOR, '.tile[data-run="%s"]' % first).click()
        wait_for(lambda: "Korvalindemaxion" in teacher.execute_script(
            "return document.getElementById('big-text').textContent"),
            "the run shown larger has no screen text")
        teacher.find_element(By.ID, "close").click()

        # The first student chooses lesson B and types a name: the thumbnail takes the name
        # once the launcher writes its record, and the class records' table shows its row.
        type_until(students, " ", "Your choice?")
        type_until(students, "b", "What is your name")
        ActionChains(students).send_keys("Tove Lund" + Keys.ENTER).perform()
        wait_for(lambda: tiles(teacher)[0][1] == "TOVE LUND",
                 lambda: "the named run shows %r" % tiles(teacher)[0], 15)
        if tiles(teacher)[1][1] != "not yet named":
            fail("another run took the name: %r" % tiles(teacher))
        wait_for(lambda: [row for row in records_table(teacher)
                          if row.get("name") == "TOVE LUND" and row.get("lesson") == "B"],
                 lambda: "the class records' table is %r, its line %r" % (
                     records_table(teacher), teacher.find_element(By.ID, "records-line").text), 15)

        # The second tab closes: its run ends and stays, greyed, with its end.
        students.switch_to.window(tabs[1])
        students.close()
        wait_for(lambda: tiles(teacher)[1][3] and "ended" in tiles(teacher)[1][2],
                 lambda: "the ended run shows %r" % tiles(teacher)[1], 15)
        students.switch_to.window(tabs[0])

        # 40 runs fit a 1920 x 1080 projector; on a tablet the grid reflows, none cut off.
        for width, height in [(1920, 1080), (768, 1024)]:
            teacher.set_window_size(width, height)
            fits = teacher.execute_script(FITS)
            if not fits[0] or (width == 1920 and not fits[1]):
                fail("40 runs at %d x %d: %r" % (width, height, fits))

        # The teacher's page goes: the student's line with it.
        teacher.get("about:blank")
        wait_for(lambda: watched_line(students) == "",
                 "the student's page still says it is seen")
    finally:
        students.quit()
        teacher.quit()
        if proxy:
            proxy.close()


def token_cases():
    for label, query in [("no token", ""), ("a wrong token", "?token=teacher-token-0123456780"),
                         ("the students' token", "?token=" + students_token)]:
        for path in ["/teacher", "/teacher/records.csv"]:
            status, body = status_of(keys_base + path.lstrip("/") + query)
            if status != 403 or not body.startswith(REFUSED) or body.count("\n") != 1:
                fail("%s on %s gets %d %r" % (label, path, status, body))
    status, body = status_of(keys_base + "teacher?token=" + teacher_token)
    if status != 200 or "The class" not in body:
        fail("the teacher's token gets %d" % status)
    if status_of(keys_base + "?token=" + teacher_token)[0] != 403:
        fail("the teacher's token opens the students' page")


async def view_only():
    """A watching connection that sends a key is ended; the run gets no key of it."""
    ws_base = keys_base.replace("http://", "ws://")
    origin = keys_base.rstrip("/")
    async with websockets.connect(ws_base + "run?token=" + students_token,
                                  origin=origin) as student:
        await greet(student)
        watcher = await websockets.connect(ws_base + "teacher/watch?token=" + teacher_token,
                                           origin=origin)
        number = None
        while number is None:
            message = await asyncio.wait_for(watcher.recv(), TIMEOUT)
            if message[0] == CLASS_RUN:
                number = int.from_bytes(message[1:5], "big")
        await watcher.send(bytes([WATCH]) + number.to_bytes(4, "big"))
        await watcher.send(key(1, b"t"))
        try:
            while True:
                await asyncio.wait_for(watcher.recv(), TIMEOUT)
        except websockets.ConnectionClosed as closed:
            if closed.rcvd is None or closed.rcvd.code != 1008:
                raise WebClientError("the watching connection ended with %r" % closed.rcvd)
        folder = [os.path.join(keys_runs, name) for name in os.listdir(keys_runs)
                  if name.startswith("lessons-run-")][0]
        await student.send(key(1, b"s"))
        await await_true(lambda: keys_in(folder) != b"", "the student's key did not arrive")
        if keys_in(folder) != b"s":
            raise WebClientError("the run got %r" % keys_in(folder))


try:
    token_cases()
    run_client(view_only())
    browser_cases()
except Failure as failure:
    sys.exit("FAIL: " + str(failure))
