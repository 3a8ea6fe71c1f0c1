# A program that hands over to a lesson file missing from the folder, in a
# terminal of 80 x 25 cells: the last screen stays with the error report on it
# and the console's own line under it, until a key closes the run; stderr then
# holds the report and the same sentence.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"

use_key_echo MABRUNE.KVX
start_in_tmux 80 25
wait_for "Keys:"
press Enter
wait_for "Error 53  at pgm-ctr:" \
  "The lesson file MABRUNE.KVX is missing from this folder. Press a key to close."
sleep 0.5
[ ! -e status ] || fail "the run ended without a key; stderr: $(cat console.err)"
press Space
expect_terminal_restored
[ "$(cat status)" == 53 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
grep -q '^Error 53  at pgm-ctr: [0-9]* $' console.err || fail "no report: $(cat console.err)"
[ "$(tail -1 console.err)" == "The lesson file MABRUNE.KVX is missing from this folder." ] ||
  fail "no sentence after the report: $(cat console.err)"
