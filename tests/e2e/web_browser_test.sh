# The web backend in a real browser: headless Chromium driven through
# chromium-driver. The canvas shows the headless console's pictures to the
# pixel; real key events choose a lesson and reach the module, with the
# record right in the run's own folder; three tabs at once each get their own
# run and record; closing a tab ends its run and removes its folder; a run that
# ends shows its sentence and "Start again", which starts a new run; keys with
# and without characters, accented letters among them, reach the program as the
# headless script types them.
source "$E2E_LIB"

[ "${browser:-chromium}" = firefox ] || need_chromium

# The pictures the browser must show, from the headless console.
mkdir headless && cd headless
make_lesson_folder TELSIR.KVX
{
  snapshots_to_name
  cat <<'EOF_SCRIPT'
type "johnsmith\r"
EOF_SCRIPT
  module_end module.pixels
} | run_walk 0
# The name's keys, as the window test types them: ë, Up, Ctrl+B, Alt+Q, ü,
# Backspace and Left (both rub out), F1, é; for lesson A, whose module is missing.
{
  to_menu
  printf 'type "a"\nwait input\n'
  name_keys
  cat <<'EOF_SCRIPT'
wait input
snapshot typed.pixels
EOF_SCRIPT
} | run_walk 3
cd ..

make_lesson_folder TELSIR.KVX
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
start_web_server
trap 'kill "$server_pid" 2>/dev/null || true; cat server.err >&2' ERR
/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_browser.py" "${browser:-chromium}" "$url" headless "$runs_folder" ||
  fail "the browser test failed; server log: $(cat server.err)"
stop_web_server
