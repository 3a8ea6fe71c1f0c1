# The web page read as a screen reader reads it, in headless Chromium: the
# accessibility tree holds each screen's text as the headless console's .text
# snapshots have it (title, both introduction pages, the menu, the name prompt
# with letters typed and one rubbed out, an error end); the live region says
# each new line once and each typed letter once, and nothing for a screen
# that did not change; the focus is on the lesson keyboard; keys typed with
# Insert held do not reach the program; the end sentence is an alert.
source "$E2E_LIB"

[ "${browser:-chromium}" = firefox ] || need_chromium

# The screens' text, from the headless console; lesson A's module is missing.
mkdir headless && cd headless
make_lesson_folder
{
  for screen in title intro1 intro2; do
    printf 'wait input\nsnapshot %s.text\ntype " "\n' "$screen"
  done
  cat <<'EOF_SCRIPT'
wait input
snapshot menu.text
type "a"
wait input
snapshot name.text
type "jo\r"
wait input
snapshot refused.text
type "johnsmith"
wait input
snapshot typed.text
key Backspace
wait input
snapshot rubbed.text
type "h\r"
wait end
snapshot end.text
EOF_SCRIPT
} | run_walk 53
cd ..

make_lesson_folder
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
start_web_server
trap 'kill "$server_pid" 2>/dev/null || true; cat server.err >&2' ERR
/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_screen_reader.py" "${browser:-chromium}" "$url" headless ||
  fail "the screen reader test failed; server log: $(cat server.err)"
stop_web_server
