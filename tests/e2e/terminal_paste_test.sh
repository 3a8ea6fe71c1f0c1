# A paste far larger than the type-ahead waits in the terminal until the
# program has taken enough keys: all of it arrives, in order, its Enter too,
# and the keys after the Enter reach the lesson module.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"

make_lesson_folder ORVANDE.KVX
use_key_echo ORVANDE.KVX
start_in_tmux 80 25
wait_for "Keys:"
python3 -c 'import sys; sys.stdout.write("johnsmith" + "x" * 100000 + "\r")' >keys.want
{
  cat keys.want
  printf ok
} >paste.txt
tmux_run load-buffer paste.txt
tmux_run paste-buffer -r -t lesson
wait_for "ORVANDE.KVX" "Keys: ok"
cmp keys.txt keys.want || fail "the program took $(stat -c %s keys.txt) bytes: $(cmp keys.txt keys.want)"

press Enter
expect_terminal_restored
[ "$(cat status)" == 0 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
