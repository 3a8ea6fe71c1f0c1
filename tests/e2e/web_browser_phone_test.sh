# The lesson page on a phone and under axe-core, in Chromium and in Firefox
# ESR: no WCAG A or AA violation at 1024 x 800 and 320 x 480; on a phone
# upright, upright with its keyboard open (360 x 300) and on its side, the
# picture keeps its width (its height on the side) and each on-screen key
# stands whole on one line, on the screen, off the picture.
source "$E2E_LIB"

need_chromium
command -v firefox-esr >/dev/null || fail "firefox-esr is not installed"
command -v npm >/dev/null || fail "npm is not installed"

# axe-core from npm, kept in the build folder for the next run.
axe=$BUILD_DIR/npm/node_modules/axe-core/axe.min.js
[ -f "$axe" ] || npm install --prefix "$BUILD_DIR/npm" --no-save --no-audit --no-fund \
  --loglevel=error axe-core@4.14 >npm.log 2>&1 || fail "npm could not install axe-core: $(cat npm.log)"

make_lesson_folder
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
start_web_server
trap 'kill "$server_pid" 2>/dev/null || true; cat server.err >&2' ERR
for browser in chromium firefox; do
  /usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_browser_phone.py" "$browser" "$url" "$axe" ||
    fail "the phone and axe-core test failed in $browser; server log: $(cat server.err)"
done
stop_web_server
