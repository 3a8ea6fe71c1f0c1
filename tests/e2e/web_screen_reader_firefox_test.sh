# The screen reader test of web_screen_reader_test.sh in Firefox ESR, driven
# through its own WebDriver BiDi agent; the page's text stands in for
# Chromium's accessibility tree.
command -v firefox-esr >/dev/null || { echo "FAIL: firefox-esr is not installed" >&2; exit 1; }
browser=firefox
source "$(dirname "$0")/web_screen_reader_test.sh"
