# The lesson record file written before each lesson hand-over.
source "$E2E_LIB"

# The example record: 54 bytes for JOHNSMITH, lesson B, 14 March 1988, tick 824000.
mkdir example && cd example
make_lesson_folder TELSIR.KVX
{
  to_menu
  cat <<'EOF_SCRIPT'
type "B"
wait input
clock 1988-03-14 824000
type "JohnSmith\r"
EOF_SCRIPT
  module_end
} | run_walk 0 --date 1988-03-14
expect_same HAVRISK.DAT "$EXPECTED/record_johnsmith_osmosis.dat"
cd ..

# Lesson A, then lesson F in the same folder: the second record replaces the first.
mkdir twice && cd twice
make_lesson_folder ORVANDE.KVX PRANDEL.KVX
{
  to_menu
  cat <<'EOF_SCRIPT'
type "a"
wait input
clock 2001-01-05 0
# Too short: only the surname before the comma. Quoted, the whole text counts.
type "smith, john\r"
wait input
type "\"lee, ann\"\r"
EOF_SCRIPT
  module_end
} | run_walk 0
printf '"LEE, ANN","01-05-2001","Fluids",0\r\n' >fluids.want
expect_same HAVRISK.DAT fluids.want

{
  to_menu
  cat <<'EOF_SCRIPT'
type "F"
wait input
clock 1988-03-14 18
type "1234567\r"
EOF_SCRIPT
  module_end
} | run_walk 0
printf '"1234567","03-14-1988","MCQ",.9886588779563854\r\n' >mcq.want
expect_same HAVRISK.DAT mcq.want
cd ..

# Runs started together in one folder: each leaves a whole record, and the last one stands.
mkdir together && cd together
make_lesson_folder SOLVARIN.KVX
for name in ANNALEE BOBBYJOE; do
  choose_lesson D "$name" >"$name.script"
done
for _ in $(seq 10); do
  "$CONSOLE" --headless --script ANNALEE.script --timeout 30 ./launcher >/dev/null 2>&1 &
  "$CONSOLE" --headless --script BOBBYJOE.script --timeout 30 ./launcher >/dev/null 2>&1 &
  wait
  grep -qE '^"(ANNALEE|BOBBYJOE)","03-14-1988","Composition",[0-9.]+'$'\r''$' HAVRISK.DAT ||
    fail "a broken record: $(od -c HAVRISK.DAT | head)"
  [ "$(wc -l <HAVRISK.DAT)" -eq 1 ] || fail "more than one record: $(cat HAVRISK.DAT)"
done
[ "$(ls)" == "$(printf '%s\n' ANNALEE.script BOBBYJOE.script HAVRISK.DAT SOLVARIN.KVX launcher)" ] ||
  fail "files left behind: $(ls)"
cd ..

# At the last tick of the last day the clock can show, the pauses before the record leave the date as it is.
mkdir last_day && cd last_day
make_lesson_folder TELSIR.KVX
choose_lesson B JOHNSMITH | run_walk 0 --date 9999-12-31 --ticks 1573039
grep -q '^"JOHNSMITH","12-31-9999","Osmosis",86399\.' HAVRISK.DAT || fail "record $(cat HAVRISK.DAT)"
cd ..

# A pipe named HAVRISK.DAT is refused with error 75, and the sentence says what
# stands in the record's place instead of a read-only file or a full folder.
mkdir pipe && cd pipe
make_lesson_folder TELSIR.KVX
mkfifo HAVRISK.DAT
{
  to_menu
  printf 'type "B"\nwait input\ntype "JOHNSMITH\\r"\nwait end\n'
} >script
run_headless script
expect_status 75
[ "$(tail -1 console.err)" == "The file HAVRISK.DAT cannot be written: a folder, pipe or device of that name stands in its place. Remove or rename it." ] ||
  fail "the pipe's sentence: $(cat console.err)"
[ -p HAVRISK.DAT ] || fail "the pipe was replaced"
