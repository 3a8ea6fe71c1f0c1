# The lessons command: two students share one read-only lesson folder, each
# gets a lesson folder and a record of their own, and the shared folder stays
# as it was; a shared folder without module files is named in one clear line.
source "$E2E_LIB"

mkdir shared
for name in "${ALL_MODULES[@]}"; do cp "$DEMO_MODULE" "shared/$name"; done
chmod -R a-w shared
listing() { (cd shared && ls -lA --time-style=full-iso . && stat -c %y . && md5sum -- *); }
listing >shared.before

# start_lessons STUDENT SCRIPT [lessons options...]: runs the lessons command as the student.
start_lessons() {
  local student=$1 script=$2
  shift 2
  status=0
  HOME=$PWD/$student XDG_CONFIG_HOME=$PWD/$student/config "$LESSONS" "$@" -- --headless \
    --script "$PWD/$script" --timeout 30 >console.out 2>console.err || status=$?
}

# Anna names the folder on the command line; Ben's configuration file names it.
{
  printf 'wait input\nsnapshot %s\n' "$PWD/title.pixels"
  choose_lesson B annalindqvist "$PWD/anna.text"
} >anna.script
start_lessons anna anna.script --shared shared
expect_status 0
mkdir -p ben/config/lessons
printf '# the class of %s\nshared = %s\n' 2026 "$PWD/shared" >ben/config/lessons/lessons.conf
choose_lesson E benfranks "$PWD/ben.text" >ben.script
start_lessons ben ben.script
expect_status 0

expect_line anna.text 1 TELSIR.KVX
expect_line ben.text 1 QUESTRAL.KVX
for student in anna:ANNALINDQVIST:Osmosis ben:BENFRANKS:Compartments; do
  IFS=: read -r folder name topic <<<"$student"
  record=$(cat "$folder/.local/share/lessons/HAVRISK.DAT")
  [[ $record == "\"$name\",\"03-14-1988\",\"$topic\","* ]] ||
    fail "$folder's record is '$record'"
  [ "$(stat -c %a "$folder/.local/share/lessons")" == 700 ] ||
    fail "$folder's lesson folder is open to others"
  [ "$(readlink "$folder/.local/share/lessons/TELSIR.KVX")" == "$PWD/shared/TELSIR.KVX" ] ||
    fail "$folder's TELSIR.KVX is not a link to the shared one"
done
listing >shared.after
expect_same shared.after shared.before

# A folder with a lower-cased copy only: the line names the folder, what is
# missing and why the copy does not count; no lesson starts. Asked to, the
# command shows the same line on the lessons' screen until a key.
mkdir lowered
cp "$DEMO_MODULE" lowered/telsir.kvx
start_lessons anna anna.script --shared lowered
expect_status 1
line=$(cat console.err)
for part in "$PWD/lowered" "ORVANDE.KVX" "WODRINE.KVX" "telsir.kvx" "upper case"; do
  [[ $line == *"$part"* ]] || fail "the message '$line' does not name $part"
done
printf 'wait input\nsnapshot %s\nkey Enter\nwait end\n' "$PWD/notice.text" >notice.script
start_lessons anna notice.script --shared lowered --on-screen
expect_status 1
[ "$(cat console.err)" == "$line" ] || fail "on screen, stderr says '$(cat console.err)'"
on_screen=$(tr -d '\n' <notice.text | sed 's/  *Press a key to close\. *$//; s/   */ /g')
[[ $on_screen == "The shared lesson folder "*"holds none of the module files ORVANDE.KVX"*"upper case." ]] ||
  fail "the screen shows '$on_screen'"
# Rows break between words, and the closing sentence stands on the bottom row.
for name in ORVANDE TELSIR MABRUNE SOLVARIN QUESTRAL PRANDEL WODRINE; do
  grep -q "$name\.KVX" notice.text || fail "$name.KVX is broken across rows: $(cat notice.text)"
done
[[ $(sed -n 25p notice.text) == "Press a key to close."* ]] ||
  fail "the bottom row is not the closing sentence: $(cat notice.text)"

# A lesson the shared folder lacks: the first screen names it and says what to
# do, a key goes on to the title screen as it always looks, the student's
# folder links the lesson all the same, and choosing it says it is missing from
# the shared folder, not from the student's own.
mkdir partial
cp "$DEMO_MODULE" partial/TELSIR.KVX
{
  printf 'wait input\nsnapshot %s\nkey Enter\nwait start\n' "$PWD/missing.text"
  printf 'wait input\nsnapshot %s\n' "$PWD/partial-title.pixels"
  to_menu
  printf 'type "C"\nwait input\ntype "ANNALINDQVIST\\r"\nwait end\n'
} >partial.script
start_lessons anna partial.script --shared partial
expect_status 53
grep -qF "the shared lesson folder $PWD/partial has no" console.err ||
  fail "no warning of the missing modules: $(cat console.err)"
[ "$(tail -1 console.err)" == "The lesson file $PWD/partial/MABRUNE.KVX is missing: the shared lesson folder that this folder links to does not hold it. Ask your teacher to put it there." ] ||
  fail "the missing module's sentence: $(cat console.err)"
on_screen=$(head -24 missing.text | tr -d '\n' | sed 's/   */ /g')
for part in "The shared lesson folder" "does not hold" "MABRUNE.KVX (C)" "WODRINE.KVX (@)" \
  "will not start." "Ask your teacher to put them there."; do
  [[ $on_screen == *"$part"* ]] || fail "the first screen does not say '$part': $(cat missing.text)"
done
[[ $on_screen != *TELSIR* ]] || fail "the first screen names a module the folder holds: $(cat missing.text)"
for name in ORVANDE MABRUNE SOLVARIN QUESTRAL PRANDEL WODRINE; do
  grep -q "$name\.KVX" missing.text || fail "$name.KVX is broken across rows: $(cat missing.text)"
done
expect_line missing.text 25 "Press a key to go on to the lessons."
expect_same partial-title.pixels title.pixels

# With an entry in the way of the launcher's link, the warning stays on stderr
# alone and the lessons start at the title screen.
rm anna/.local/share/lessons/launcher
mkdir anna/.local/share/lessons/launcher
start_lessons anna anna.script --shared partial
expect_status 0
grep -qxF "lessons: cannot link $LAUNCHER into your lesson folder: Is a directory" console.err ||
  fail "no line for the launcher's link: $(cat console.err)"
expect_line anna.text 1 TELSIR.KVX

# The console's own lines under the lessons command bear its name: a script
# that runs out while the launcher waits ends the run with a line the student
# reads as the lessons command's.
printf 'wait input\n' >short.script
start_lessons anna short.script --shared shared
expect_status 3
[ "$(tail -1 console.err)" == "lessons: the script ran out while the program waits for a key" ] ||
  fail "the console's line under lessons: $(cat console.err)"
grep -q '^console:' console.err && fail "a line under lessons begins 'console:': $(cat console.err)"
true
