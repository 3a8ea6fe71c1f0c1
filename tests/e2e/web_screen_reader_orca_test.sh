# The lessons heard through a real screen reader: Orca reads the page under
# Xvfb and the AT-SPI bus, in Chromium and in Firefox ESR, its speech taken
# from its debug log. A walk through the title, both introduction pages, the
# menu, the name prompt, a name too short, a lost connection, a name with a
# repeated letter and a Backspace, the hand-over to the module and the end:
# each screen's new lines said once, each announcement in screen order, every
# letter typed or rubbed out said, the prompt said again after the short name,
# and one line, not the screen, on coming back.
source "$E2E_LIB"

need_chromium
command -v firefox-esr >/dev/null || fail "firefox-esr is not installed"
for tool in orca Xvfb dbus-daemon /usr/libexec/at-spi-bus-launcher; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (apt-get install orca xvfb), so no screen reader reads the page"
    exit 0
  fi
done

# The screens' text, from the headless console: lesson B, whose module is there.
mkdir headless && cd headless
make_lesson_folder TELSIR.KVX
{
  snapshots_to_name text
  cat <<'EOF_SCRIPT'
type "johnssmith"
key Backspace
type "h\r"
wait input
snapshot module.text
type " "
wait end
EOF_SCRIPT
} | run_walk 0
cd ..

make_lesson_folder TELSIR.KVX
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
start_web_server
trap 'kill "$server_pid" 2>/dev/null || true; cat server.err >&2' ERR
/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_screen_reader_orca.py" "$url" headless ||
  fail "the Orca walk failed; server log: $(cat server.err)"
stop_web_server
