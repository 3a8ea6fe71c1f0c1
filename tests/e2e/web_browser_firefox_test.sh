# The browser test of web_browser_test.sh in Firefox ESR, driven through its
# own WebDriver BiDi agent: the same pictures, keys, tabs, records and ends.
command -v firefox-esr >/dev/null || { echo "FAIL: firefox-esr is not installed" >&2; exit 1; }
browser=firefox
source "$(dirname "$0")/web_browser_test.sh"
