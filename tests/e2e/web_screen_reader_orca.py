"""A walk through the lessons with Orca reading the page, in Chromium and in Firefox:
web_screen_reader_orca.py URL SNAPSHOTS, where SNAPSHOTS holds the headless console's .text
snapshots of the walk's screens. Prints, for each browser and screen, the lines Orca said of
the lines on the screen, and the time from a key to the first word said."""
import datetime
import os
import statistics
import sys
import time

from selenium.webdriver.common.keys import Keys

from chromium import browser
import orca

url, snapshots = sys.argv[1:3]

# The walk: the key that leads to each screen (none for the first), the screen's snapshot.
SCREENS = [(None, "title"), (" ", "intro1"), (" ", "intro2"), (" ", "menu"), ("b", "name")]
# Words said within this many seconds of each other are said at once.
BURST = 0.3
# A name with a repeated letter, and a Backspace that rubs out the last one.
NAME = "johnssmith"


def fail(message):
    sys.exit("FAIL: " + message)


def screen_lines(name):
    with open(os.path.join(snapshots, name + ".text"), encoding="utf-8") as file:
        return [line.rstrip("\n").replace("\ufffd", " ").replace("\u2588", " ").rstrip()
                for line in file]


def page_lines(driver):
    return driver.script("return [...document.getElementById('text').children]"
                         ".map((line) => line.textContent.trimEnd())")


def await_page(driver, name, rows):
    """Waits for the page to show the snapshot's first `rows` rows; returns the page's lines."""
    want = screen_lines(name)[:rows]
    for _ in range(150):
        got = page_lines(driver)
        if got[:rows] == want:
            return got
        time.sleep(0.1)
    fail("the page does not show %s:\n%s\nexpected\n%s" % (name, "\n".join(got[:rows]),
                                                            "\n".join(want)))


class Walk:
    def __init__(self, desktop, name, driver):
        self.desktop, self.name, self.driver = desktop, name, driver
        self.delays = []
        self.previous = [""] * 25
        # The first screen is said from the browser's start on.
        self.begin = len(desktop.spoken())

    def key(self, key):
        """Presses `key`; returns the count of utterances before it and its time."""
        start = len(self.desktop.spoken())
        pressed = datetime.datetime.now()
        self.driver.keys(key)
        return start, pressed

    def first_word(self, start, pressed):
        self.desktop.await_said(lambda said: said, "nothing was said", 10, start)
        self.delays.append((self.desktop.spoken()[start][0] - pressed).total_seconds())

    def screen(self, key, name, rows=25):
        """Goes to screen `name`, as its snapshot's first `rows` rows have it: each of its new
        lines is said once, in screen order."""
        start, pressed = self.key(key) if key else (self.begin, None)
        lines = await_page(self.driver, name, rows)
        want = [line.strip() for row, line in enumerate(lines)
                if line and line != self.previous[row]]
        self.previous = lines

        def heard(said):
            return [line.strip() for words in said for line in words.split("\n")
                    if line.strip() in want]

        try:
            said = self.desktop.await_said(lambda said: set(heard(said)) == set(want),
                                           "not every line of %s was said" % name, 15, start)
        except AssertionError as error:
            fail("%s: %s" % (self.name, error))
        if pressed:
            self.first_word(start, pressed)
        # Whatever is still to come of this screen comes within a moment.
        time.sleep(0.5)
        spoken = self.desktop.spoken()[start:]
        said = [words for _, words in spoken]
        got = heard(said)
        in_order = got == want
        # What is said at once is in screen order; a part the program draws after a pause of
        # its own is said after it.
        bursts, last = [], None
        for when, words in spoken:
            if heard([words]):
                if last is None or (when - last).total_seconds() > BURST:
                    bursts.append([])
                bursts[-1] += heard([words])
                last = when
        each_in_order = all(burst == [line for line in want if line in burst]
                            for burst in bursts)
        print("%s %s: %d lines said / %d on screen, %s" % (
            self.name, name, len(got), len(want), "in screen order" if in_order else
            "in screen order in each of %d parts drawn apart" % len(bursts) if each_in_order
            else "out of screen order"))
        if sorted(got) != sorted(want) or not each_in_order:
            fail("%s: going to %s Orca said\n%s\nexpected once each, in screen order:\n%s" %
                 (self.name, name, "\n---\n".join(said), "\n".join(want)))

    def letter(self, key, said_as):
        start, pressed = self.key(key)
        try:
            said = self.desktop.await_said(lambda said: said_as in said,
                                           "%r was not said" % said_as, 10, start)
        except AssertionError as error:
            fail("%s: %s" % (self.name, error))
        self.first_word(start, pressed)
        return 1


def walk(desktop, name):
    steps = Walk(desktop, name, None)
    driver = steps.driver = browser(name, ".", headless=False)
    try:
        driver.get(url)
        for key, screen in SCREENS:
            steps.screen(key, screen)
        # Each letter of the name is said as it is typed, a repeated one too, and the letter a
        # Backspace rubs out, which is the same as the one before it.
        # A name too short: the program asks again, and its prompt is said again.
        steps.letter("j", "j")
        steps.letter("o", "o")
        prompt = [line.strip() for line in screen_lines("name") if line][-1]
        steps.letter(Keys.ENTER, prompt)
        # A lost connection: once the run takes the page back, one line says so.
        start = len(desktop.spoken())
        driver.script("socket.close()")
        said = desktop.await_said(lambda said: "The lesson is back." in said,
                                  "coming back was not said", 10, start)
        time.sleep(0.5)
        said = [words for _, words in desktop.spoken()[start:]]
        if any(line.strip() in words for words in said for line in screen_lines("name") if line):
            fail("%s: coming back read the screen again: %r" % (name, said))
        print("%s: a name refused says %r; coming back says %r" % (name, prompt, said))
        heard = sum(steps.letter(letter, letter) for letter in NAME)
        heard += steps.letter(Keys.BACKSPACE, NAME[-1]) + steps.letter(NAME[-1], NAME[-1])
        print("%s: %d letters typed or rubbed out, %d said" % (name, len(NAME) + 2, heard))
        steps.previous = [""] * 25
        # The module's first row names it; the record below it holds the date and time.
        steps.screen(Keys.ENTER, "module", 1)
        # The end: its sentence said once.
        start = len(desktop.spoken())
        driver.keys(" ")
        said = desktop.await_said(lambda said: any("The lesson has ended." in words
                                                   for words in said),
                                  "the end was not said", 10, start)
        time.sleep(1)
        said = [words for _, words in desktop.spoken()[start:]]
        ends = sum(words.count("The lesson has ended.") for words in said)
        print("%s end: the sentence said %d time(s)" % (name, ends))
        if ends != 1:
            fail("%s: the end was said as %r" % (name, said))
        print("%s: key to first word said, median %.0f ms (%d keys)" % (
            name, 1000 * statistics.median(steps.delays), len(steps.delays)))
    finally:
        driver.quit()


desktop = orca.Desktop("desktop")
try:
    for name in ["chromium", "firefox"]:
        walk(desktop, name)
finally:
    desktop.stop()
