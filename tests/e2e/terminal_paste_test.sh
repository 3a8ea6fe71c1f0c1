# A paste far larger than the type-ahead waits in the terminal until the
# program has taken enough keys: all of it arrives, in order, its Enter too,
# and the keys after the Enter reach the lesson module.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"

make_lesson_folder ORVANDE.KVX
start_in_tmux 80 25
walk_to_menu
press a
wait_for "What is your name ?"
python3 -c 'import sys; sys.stdout.write("johnsmith" + "x" * 100000 + "\r" + "ok")' >paste.txt
tmux_run load-buffer paste.txt
tmux_run paste-buffer -r -t lesson
wait_for "ORVANDE.KVX" "Keys: ok"
printf '"JOHNSMITHXXXXXXXXXXXXXXXX",' >expected_name
head -c "$(stat -c %s expected_name)" HAVRISK.DAT >actual_name
cmp -s actual_name expected_name || fail "HAVRISK.DAT starts $(od -c actual_name | head -3)"

press Enter
expect_terminal_restored
[ "$(cat status)" == 0 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
