# The class records of web runs through the launcher's lesson choice, in
# SQLite: the record's exact fields and the run's end; a run cut off and
# resumed gives one row; a record written just before the server is killed
# with SIGKILL is in one row, and one a killed server left is taken back
# once; a run that outlives its server keeps one row, which gets its end; a state folder where the records cannot be kept stops the server.
source "$E2E_LIB"

mkdir lessons
(cd lessons && make_lesson_folder "${ALL_MODULES[@]}")
/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_records.py" "$server_console" "$PWD/lessons" "$PWD" lesson,resumed,killed,outlived ||
  fail "the class records test failed; server logs: $(tail -n 5 ./*/server.err)"
[ "$(stat -c %a state/lessons/class-records.sqlite)" = 600 ] ||
  fail "the class records are readable by others: $(ls -l state/lessons)"

# A record a killed server's run left in the service's runtime folder: the next
# server adds it with the run's server and number, and a second server taking
# it back adds none.
mkdir -p runs
printf '"EMIL GRAY","12-24-2026","Capillaries",45258.5\r\n' >record
for _ in 1 2; do
  mkdir -p runtime/lessons-run-left runtime/run-numbers
  cp record runtime/lessons-run-left/HAVRISK.DAT
  echo '4242 lab-9:8080' >runtime/run-numbers/lessons-run-left
  [ "${#as_server_user[@]}" -eq 0 ] || chown -R 65534:65534 runtime
  (cd lessons && RUNTIME_DIRECTORY=$OLDPWD/runtime exec "${as_server_user[@]}" "$server_console" \
    --web 127.0.0.1:0 ./launcher) \
    >server.out 2>server.err &
  server_pid=$!
  await_web_url
  for _ in $(seq 100); do
    "$CONSOLE" --records | grep -q 'EMIL GRAY' && break
    sleep 0.1
  done
  stop_web_server
done
"$CONSOLE" --records >left.csv
[ "$(grep -c 'EMIL GRAY' left.csv)" -eq 1 ] && grep 'EMIL GRAY' left.csv | grep -q '"lab-9:8080","4242",' ||
  fail "the record left behind is not one row with its run's server and number: $(cat left.csv)"
[ ! -e runtime/run-numbers/lessons-run-left ] || fail "the left run's number was not removed"
# The student's rows forgotten, the others kept; --lesson and --since pick rows.
"$CONSOLE" --records --lesson C --since 2026-01-01 | grep -q 'EMIL GRAY' ||
  fail "--lesson C and --since do not give the row of lesson C"
! "$CONSOLE" --records --lesson B | grep -q 'EMIL GRAY' || fail "--lesson B gives a row of lesson C"
"$CONSOLE" --records --forget 'emil gray' >forget.out || fail "--forget failed: $(cat forget.out)"
! "$CONSOLE" --records | grep -q 'EMIL GRAY' || fail "--forget left the student's row"
"$CONSOLE" --records | grep -q 'CARLA MOSS' || fail "--forget removed another student's rows"

# A state folder where the records cannot be kept stops the server at start, in one line.
touch not-a-folder
status=0
(cd lessons && XDG_STATE_HOME=$OLDPWD/not-a-folder exec "${as_server_user[@]}" "$server_console" \
  --web 127.0.0.1:0 ./launcher) \
  >refused.out 2>refused.err || status=$?
[ "$status" -eq 1 ] && [ "$(wc -l <refused.err)" -eq 1 ] && [ ! -s refused.out ] ||
  fail "a state folder that is a file gave status $status: $(cat refused.err)"
