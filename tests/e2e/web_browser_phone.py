"""The lesson page on a phone's screen and for accessibility checks, in a headless browser:
web_browser_phone.py BROWSER URL AXE, where AXE is axe-core's axe.min.js. Prints what it
measured."""
import sys
import time

from chromium import browser

name, url, axe_script = sys.argv[1:4]

# The picture's size and the on-screen keys' places, in CSS pixels.
MEASURE = """
const box = (element) => element.getBoundingClientRect();
const picture = box(document.getElementById("screen"));
const keys = [...document.querySelectorAll("#keys button")].map(box);
const space = keys[0].height;
return {width: innerWidth, height: innerHeight, picture: [picture.width, picture.height],
  pictureBottom: picture.bottom, pictureRight: picture.right,
  keysInside: keys.every((key) => key.left >= 0 && key.top >= 0 && key.right <= innerWidth + 0.5
    && key.bottom <= innerHeight + 0.5),
  keysBesidePicture: keys.every((key) => key.top >= picture.bottom - 0.5 ||
    key.left >= picture.right - 0.5),
  oneLineEach: keys.every((key) => key.height <= space + 0.5)};
"""

# The WCAG A and AA rules of axe-core, on the page as it stands.
AXE_RUN = """
const result = await axe.run(document, {runOnly: {type: "tag",
  values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa"]}});
return result.violations.map((rule) => rule.id + " (" + rule.impact + "): " +
  rule.nodes.map((node) => node.target.join(" ")).join(", "));
"""

# The phone's sizes: upright, upright with its keyboard open, and on its side; for each the
# least share of the viewport's width the picture takes.
SIZES = [(360, 640, 0.97), (360, 300, 0.97), (640, 360, 0.66)]


def fail(message):
    sys.exit("FAIL: " + message)


def await_page(driver):
    for _ in range(100):
        if driver.script("return document.getElementById('text').textContent.trim() !== ''"):
            return
        time.sleep(0.1)
    fail("the page shows no lesson text")


def check_axe(driver, where):
    with open(axe_script) as file:
        driver.script(file.read() + "\nwindow.axe = axe;")
    violations = driver.script(AXE_RUN)
    print("%s %s: %d WCAG A/AA violations by axe-core %s" %
          (name, where, len(violations), driver.script("return axe.version")))
    if violations:
        fail("axe-core finds on the %s page:\n%s" % (where, "\n".join(violations)))


driver = browser(name, ".")
try:
    driver.get(url)
    await_page(driver)
    check_axe(driver, "1024 x 800")
finally:
    driver.quit()

driver = browser(name, ".", phone=(320, 480))
try:
    driver.get(url)
    await_page(driver)
    driver.script("document.body.classList.add('touch')")
    check_axe(driver, "320 x 480")
    for width, height, share in SIZES:
        driver.resize(width, height)
        for _ in range(50):
            got = driver.script(MEASURE)
            if (got["width"], got["height"]) == (width, height):
                break
            time.sleep(0.1)
        else:
            fail("the page did not take the size %d x %d" % (width, height))
        time.sleep(0.2)
        got = driver.script(MEASURE)
        print("%s %d x %d: picture %.0f x %.0f, text row %.1f px" %
              (name, width, height, got["picture"][0], got["picture"][1], got["picture"][1] / 25))
        if got["picture"][0] < share * width:
            fail("at %d x %d the picture is %.0f px wide, less than %d %% of the width" %
                 (width, height, got["picture"][0], share * 100))
        if got["pictureBottom"] > height + 0.5 or got["pictureRight"] > width + 0.5:
            fail("at %d x %d the picture goes past the screen: %r" % (width, height, got))
        if not (got["keysInside"] and got["keysBesidePicture"] and got["oneLineEach"]):
            fail("at %d x %d the on-screen keys are not each on one line, on the screen and "
                 "off the picture: %r" % (width, height, got))
finally:
    driver.quit()
