# The title, the two introduction pages and the menu: what each shows, that keys
# typed before a prompt never answer it, and that the pauses take exactly their ticks.
source "$E2E_LIB"

make_lesson_folder TELSIR.KVX
{
  cat <<'EOF_SCRIPT'
# Title: keys during both pauses, spaces among them.
wait pause
type " a"
wait pause
type "\r "
wait input
# At the prompt only the space bar goes on: not letters, digits, Enter, Esc,
# Backspace or Ctrl+C, nor an extended key whose scan code is the space's code.
type "a1\r\e\b\x03"
key Alt+D
key F1
wait input
snapshot title.text
type " "
# Page 1.
wait pause
type " "
wait pause
type "x "
wait input
snapshot page1.text
type " "
# Page 2; the "c" typed with the last space arrives while the menu is drawn.
wait pause
type " "
wait pause
key F1
type " "
wait input
snapshot page2.text
type " c"
wait input
snapshot menu.text
# Keys the menu rejects leave it as it is.
type "hHzZ1 \r\e[\x82"
key Up
key Down
key Left
key Right
wait input
snapshot rejected.text
type "b"
wait input
type "Ann Lee-Smith\r"
EOF_SCRIPT
  module_end
} >script

# Title 9 + 18, page 1 59 + 28, page 2 59 + 18: 191 ticks, which take tick 809 to 1000.
run_headless script --ticks 809
expect_status 0

expect_line title.text 17 "Tessavon"
expect_line title.text 18 "For Universities & Schools."
series_cells=$(python3 -c 'import sys; print(open(sys.argv[1], encoding="utf-8").read().splitlines()[4][9:33])' title.text)
[ "$series_cells" == "Series: Korvalindemaxion" ] || fail "title row 5 from column 10 is '$series_cells'"

expect_same page1.text "$EXPECTED/intro_page1.text"
expect_same page2.text "$EXPECTED/intro_page2.text"
expect_same menu.text "$EXPECTED/menu.text"
expect_same rejected.text "$EXPECTED/menu.text"

printf '"ANN LEE-SMITH","03-14-1988","Osmosis",54.92549321979919\r\n' >record.want
expect_same HAVRISK.DAT record.want

# The README's pictures, as it says to make them: the script ends the run itself.
mkdir pictures
cd pictures
make_lesson_folder "${ALL_MODULES[@]}"
run_headless "$SOURCE_DIR/docs/screens.script"
expect_status 0
for picture in title intro-page-1 intro-page-2 menu; do
  [ -s "$picture.png" ] || fail "the README's script made no $picture.png"
done
