"""Headless Chromium, driven through chromium-driver, for the web page's tests and benchmarks."""
import os
import tempfile


def chromium(profile_parent, phone=None):
    """A headless Chromium with a fresh profile in a new folder under profile_parent; with
    phone=(WIDTH, HEIGHT), it shows pages as a phone of that size in CSS pixels, with touch."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    for flag in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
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
