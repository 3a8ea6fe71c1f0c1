"""Headless Chromium, driven through chromium-driver, for the web page's tests and benchmarks."""
import os
import tempfile


def chromium(profile_parent, phone=None, headless=True):
    """A headless Chromium with a fresh profile in a new folder under profile_parent; with
    phone=(WIDTH, HEIGHT), it shows pages as a phone of that size in CSS pixels, with touch.
    Not headless, it shows its window on the display, to a screen reader."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    for flag in ["--headless" if headless else "--force-renderer-accessibility", "--disable-gpu",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1024,800",
                 "--user-data-dir=" + tempfile.mkdtemp(prefix="profile-", dir=profile_parent)]:
        options.add_argument(flag)
    if phone:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": phone[0], "height": phone[1], "pixelRatio": 3.0,
                              "touch": True},
            "userAgent": "Mozilla/5.0 (Linux; Android 13) Mobile"})
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(), options=options)


class Chromium:
    """The few calls the page's tests make, on chromium()'s driver; firefox.py has the same."""

    def __init__(self, profile_parent, phone=None, headless=True):
        self.driver = chromium(profile_parent, phone, headless)
        self._before_load = []

    def get(self, url):
        self.driver.get(url)

    def script(self, body, *args):
        return self.driver.execute_script(body, *args)

    def before_load(self, source):
        """Runs `source` in each page of this browser's tabs before the page's own script."""
        self._before_load.append(source)
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def keys(self, *keys, held=()):
        from selenium.webdriver.common.action_chains import ActionChains
        actions = ActionChains(self.driver)
        for key in held:
            actions.key_down(key)
        actions.send_keys(*keys)
        for key in reversed(held):
            actions.key_up(key)
        actions.perform()

    def click(self, selector, touch=False):
        from selenium.webdriver.common.by import By
        self.driver.find_element(By.CSS_SELECTOR, selector).click()

    def resize(self, width, height):
        """Shows the page as a phone of that size in CSS pixels."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 3, "mobile": True})

    def new_tab(self):
        self.driver.switch_to.new_window("tab")
        for source in self._before_load:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                        {"source": source})
        return self.driver.current_window_handle

    def tab(self):
        return self.driver.current_window_handle

    def switch(self, handle):
        self.driver.switch_to.window(handle)

    def close_tab(self):
        self.driver.close()

    def quit(self):
        self.driver.quit()


def browser(name, profile_parent, phone=None, headless=True):
    """A browser of the page's tests by name: chromium or firefox."""
    if name == "firefox":
        from firefox import Firefox
        return Firefox(profile_parent, phone, headless)
    if name != "chromium":
        raise ValueError("no browser %r" % name)
    return Chromium(profile_parent, phone, headless)
