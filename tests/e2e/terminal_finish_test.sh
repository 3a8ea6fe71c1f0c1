# A run whose program ends by itself, in a terminal of 80 x 25 cells, ends with
# its status 0 and the terminal as it was found.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"

use_key_echo
start_in_tmux 80 25
wait_for "Keys:"
press Enter
expect_terminal_restored
[ "$(cat status)" == 0 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
