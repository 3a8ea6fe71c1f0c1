# How the launcher ends: the hand-over to a lesson or the inspection module, a
# missing module file, and Finish.
source "$E2E_LIB"

# A fresh folder holding the launcher, the given modules and an earlier lesson record.
enter_folder() {
  mkdir "$1" && cd "$1"
  shift
  make_lesson_folder "$@"
  printf '"EARLIER","01-02-1988","MCQ",12.5\r\n' >HAVRISK.DAT
  cp HAVRISK.DAT earlier.dat
}

# Lesson C: the module starts on the name-entry screen, and the keys typed after
# Enter are waiting for it.
enter_folder lesson MABRUNE.KVX
{
  to_menu
  cat <<'EOF_SCRIPT'
type "c"
wait input
type "JOHNSMITH\rxy\rz"
key Up
EOF_SCRIPT
  module_end module.text start.text
} | run_walk 0
expect_line start.text 1 "Please enter at least 7 letters:"
expect_line start.text 3 "What is your name ? JOHNSMITH"
expect_line module.text 1 "MABRUNE.KVX"
# The record, longer than a row, breaks after a field: no word or number is cut.
expect_line module.text 2 '"JOHNSMITH","03-14-1988","Capillaries",'
[ "$(sed -n 3p module.text | sed 's/ *$//')" == "$(tr -d '\r' <HAVRISK.DAT | cut -d, -f4)" ] ||
  fail "row 3 is not the record's number: $(cat module.text)"
grep -q '^Keys: xy\[13\]z\[0,72\] *$' module.text || fail "module did not find the keys: $(cat module.text)"
grep -q '^"JOHNSMITH","03-14-1988","Capillaries",' HAVRISK.DAT || fail "record $(cat HAVRISK.DAT)"
cd ..

# Lesson C without its module file: the record is written, then error 53 ends the run.
enter_folder missing_lesson
{
  to_menu
  cat <<'EOF_SCRIPT'
type "C"
wait input
type "JOHNSMITH\r"
wait end
snapshot end.text
EOF_SCRIPT
} | run_walk 53
grep -q '^"JOHNSMITH","03-14-1988","Capillaries",' HAVRISK.DAT || fail "record $(cat HAVRISK.DAT)"
expect_line end.text 3 "What is your name ? JOHNSMITH"
grep -q '^Error 53 ' <(sed -n 4p end.text) || fail "no error 53 below the name: $(cat end.text)"
# The report on stderr, then what it means; the headless run does not wait for a key.
printf 'Error 53  at pgm-ctr: %s\nThe lesson file MABRUNE.KVX is missing from this folder.\n' \
  "$(sed -n 4p end.text | sed 's/^Error 53  at pgm-ctr: //; s/ *$//') " >err.want
expect_same console.err err.want
cd ..

# The hidden key without the inspection module: error 53 under the menu, no name
# asked, the earlier record untouched.
enter_folder missing_inspection
{
  to_menu
  printf 'type "@"\nwait end\nsnapshot end.text\n'
} | run_walk 53
expect_same <(head -n 11 end.text) <(head -n 11 "$EXPECTED/menu.text")
grep -q '^Error 53 ' <(sed -n 12p end.text) || fail "no error 53 below the menu: $(cat end.text)"
expect_same HAVRISK.DAT earlier.dat
cd ..

# "`" stands for the hidden key: the inspection module starts on the menu, with
# nothing echoed.
enter_folder inspection WODRINE.KVX
{
  to_menu
  cat <<'EOF_SCRIPT'
type "`"
EOF_SCRIPT
  module_end module.text start.text
} | run_walk 0
expect_same start.text "$EXPECTED/menu.text"
expect_line module.text 1 "WODRINE.KVX"
expect_same HAVRISK.DAT earlier.dat
cd ..

# Finish: "g" echoes "G" and ends the run, with no name asked and the record untouched.
enter_folder finish "${ALL_MODULES[@]}"
{
  to_menu
  printf 'type "g"\nwait end\nsnapshot end.text\n'
} | run_walk 0
expect_same <(head -n 11 end.text) <(head -n 11 "$EXPECTED/menu.text")
expect_line end.text 12 "G"
expect_same HAVRISK.DAT earlier.dat
