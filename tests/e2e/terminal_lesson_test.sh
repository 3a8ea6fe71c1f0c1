# The launcher in a terminal of 80 x 25 cells: the pages and the menu read as
# text; a lesson chosen there: the typed name reaches the lesson record in code
# page 437 and back on the module's screen as its letters, keys typed ahead
# reach the lesson module as PC keys, and the terminal is restored when the
# module ends.
source "$E2E_LIB"
source "$(dirname "$E2E_LIB")/terminal_tmux.sh"

make_lesson_folder ORVANDE.KVX
start_in_tmux 80 25
walk_to_menu
wait_for "Please select by letter from:" "A. Body Fluids" "B. Osmosis and Osmotic Pressure" \
  "F. MCQ" "G. Finish"
press a
wait_for "What is your name ?"
press -l "José Müller"
wait_for "What is your name ? José Müller"
# Typed ahead in one go with Enter, so they wait for the module.
press Enter Up F1 End F12 M-x C-a Tab BSpace ü
wait_for "ORVANDE.KVX" "Keys:"
# The module's line wraps at 40 columns; the name in the record is drawn in
# the PC's letters, and the last line says how to go on.
wait_for "Keys: [0,72][0,59][0,79][0,134][0,45][1]" "[9][8]ü"
wait_for '"JOSÉ MÜLLER",' "Press a key to end the lesson."

printf '"JOS\x90 M\x9aLLER",' >expected_name
head -c "$(stat -c %s expected_name)" HAVRISK.DAT >actual_name
cmp -s actual_name expected_name || fail "HAVRISK.DAT starts $(od -c actual_name)"

press Enter
expect_terminal_restored
[ "$(cat status)" == 0 ] || fail "exit status $(cat status); stderr: $(cat console.err)"
