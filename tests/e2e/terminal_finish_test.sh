# The launcher in a terminal of 80 x 25 cells: the pages and the menu read as
# text, and "G" ends the run with the terminal as it was found.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"

make_lesson_folder "${ALL_MODULES[@]}"
start_in_tmux 80 25
walk_to_menu
wait_for "Please select by letter from:" "A. Body Fluids" "B. Osmosis and Osmotic Pressure" \
  "F. MCQ" "G. Finish"
press g
expect_terminal_restored
[ "$(cat status)" == 0 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
