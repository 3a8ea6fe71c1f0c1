# The terminal's forms: at 200 x 60 cells the default form is the text form,
# so every text of the title and the menu can be read off the terminal, and
# its bytes hold every word of the title, the introduction and the menu whole,
# with no cursor move inside one, for screen readers that read them; a
# terminal that cannot place the cursor gets one line and no escape codes; a
# locale that is not UTF-8 gets ASCII only; --form and CONSOLE_FORM choose.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"
make_lesson_folder

# The texts of the title and the menu as the headless console reads them.
{
  echo "wait input"
  echo "snapshot title.text"
  to_menu
  echo "snapshot menu.text"
} >texts.script
run_headless texts.script
# texts SNAPSHOT: each run of text on it, one a line.
texts() {
  python3 -c '
import re, sys
for line in open(sys.argv[1], encoding="utf-8"):
    for text in re.split("\ufffd+| {2,}", line.rstrip("\n")):
        if text.strip():
            print(text.strip())' "$1"
}

# expect_texts SNAPSHOT: the pane shows every text of it.
expect_texts() {
  local text
  mapfile -t all < <(texts "$1")
  [ ${#all[@]} -ge 3 ] || fail "too few texts on $1"
  wait_for "${all[@]}"
}

# missing_words BYTES SNAPSHOT...: each word of the snapshots, between blanks
# and cells that hold no character, that BYTES do not hold as it is.
missing_words() {
  python3 -c '
import re, sys
written = open(sys.argv[1], "rb").read().decode("utf-8", "replace")
for name in sys.argv[2:]:
    for line in open(name, encoding="utf-8"):
        for word in re.split("[ \ufffd]+", line.rstrip("\n")):
            if word and word not in written:
                print(name + ": " + word)' "$@"
}

# expect_words_whole BYTES SNAPSHOT...: once the recording has caught up.
expect_words_whole() {
  local deadline=$((SECONDS + 5)) missing
  until missing=$(missing_words "$@") && [ -z "$missing" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "words not written whole:
$missing"
    sleep 0.1
  done
}

pane_bytes=pane.bytes start_in_tmux 200 60 --terminal --form auto
expect_texts title.text
walk_to_menu
expect_texts menu.text
expect_words_whole pane.bytes title.text "$EXPECTED/intro_page1.text" \
  "$EXPECTED/intro_page2.text" "$EXPECTED/menu.text"
press g
expect_terminal_restored
tmux_run kill-server

# The same with the form chosen by the environment: sextants draw the text as
# symbols, so none of it can be read. The key echo draws nothing but its text,
# so the first symbols on the pane are that text.
rm -f status stty.after
use_key_echo
export CONSOLE_FORM=sextants
start_in_tmux 200 60
deadline=$((SECONDS + 20))
until screen_text | grep -q '[^ ]'; do
  [ "$SECONDS" -lt "$deadline" ] || fail "CONSOLE_FORM=sextants shows nothing"
  sleep 0.1
done
! screen_text | grep -q '[A-Za-z]' || fail "CONSOLE_FORM=sextants still shows text: $(screen_text)"
unset CONSOLE_FORM
tmux_run kill-server

# in_pty COMMAND...: runs COMMAND ./launcher in a pseudo-terminal of 80 x 25, as
# a terminal's shell would; once the output shows "Tessavon", the title's text,
# Ctrl+C twice. Its raw output goes to raw.out, its exit status to pty.status.
in_pty() {
  python3 - "$* ./launcher 2>console.err" <<'EOF_PY'
import fcntl, os, pty, select, struct, sys, termios, time

pid, master = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.execv("/bin/bash", ["bash", "-c", sys.argv[1]])
# A run that ends first leaves the keys nowhere to go: the checks that follow tell.
output, sent, deadline = b"", False, time.monotonic() + 30
while time.monotonic() < deadline:
    if not sent and b"Tessavon" in output:
        os.write(master, b"\003\003")
        sent = True
    if select.select([master], [], [], 0.1)[0]:
        try:
            data = os.read(master, 65536)
        except OSError:  # the terminal's last user closed it
            break
        if not data:
            break
        output += data
else:
    os.kill(pid, 9)
open("raw.out", "wb").write(output)
open("pty.status", "w").write(str(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])))
EOF_PY
}

pty_status() {
  cat pty.status
}

for how in "--terminal" ""; do
  in_pty env -u DISPLAY -u WAYLAND_DISPLAY TERM=dumb "$CONSOLE" $how
  [ "$(pty_status)" == 1 ] || fail "TERM=dumb $how: $(cat raw.out)"
  ! grep -q $'\e' raw.out || fail "TERM=dumb $how: escape codes written"
  [ "$(wc -l <console.err)" -eq 1 ] && grep -qF "cannot place the cursor" console.err ||
    fail "TERM=dumb $how: $(cat console.err)"
done

in_pty LC_ALL=C.UTF-8 "$CONSOLE" --terminal
LC_ALL=C grep -qP '[^\x00-\x7F]' raw.out || fail "the UTF-8 run shows no symbols"
in_pty LC_ALL=C "$CONSOLE" --terminal
[ "$(pty_status)" == 130 ] || fail "LC_ALL=C: $(tail -c 300 raw.out)"
grep -qF "Tessavon" raw.out || fail "LC_ALL=C shows no text"
! LC_ALL=C grep -qP '[^\x00-\x7F]' raw.out || fail "LC_ALL=C: more than ASCII written"
