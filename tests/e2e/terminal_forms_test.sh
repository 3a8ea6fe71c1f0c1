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
# symbols, so the menu cannot be read.
rm -f status stty.after
export CONSOLE_FORM=sextants
start_in_tmux 200 60
sleep 3
! screen_text | grep -qF "Tessavon" || fail "CONSOLE_FORM=sextants still shows text"
unset CONSOLE_FORM
tmux_run kill-server

# in_pty COMMAND...: runs the console in a pseudo-terminal of 80 x 25 with
# script(1), Ctrl+C twice after two seconds; its raw output goes to raw.out.
in_pty() {
  # A run that ends first leaves the keys nowhere to go: the checks that follow tell.
  (sleep 2 && printf '\003\003') |
    timeout 30 script -qec "stty cols 80 rows 25; $* ./launcher 2>console.err; echo status \$?" \
      /dev/null >raw.out || true
}

pty_status() {
  grep -ao 'status [0-9]*' raw.out | tail -1 | cut -d' ' -f2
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
