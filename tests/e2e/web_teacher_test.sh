# The teacher's page, in headless Chromium, with two students in tabs of their
# own: each student's page says it can be seen, as a status, while the
# teacher's page is open and only then, a student who reloads or comes later
# at once; a thumbnail follows its student's screen after a key, to the pixel,
# and says where the run is; one run shown larger has its screen text; a
# student who types a name at the lesson choice gets it on the thumbnail and a
# row in the class records' table; a run that ends stays, greyed, with its end; a teacher's page whose connection
# drops comes back by itself; 40 runs fit a 1920 x 1080 window and the grid
# reflows on a tablet.
# Over WebSockets, against key-log: a key message from a watching connection
# ends it and reaches no run; the teacher's paths refuse no token, a wrong one
# and the students' token, and the students' URL never reaches them; a server
# given the students' token for the teacher's does not start.
source "$E2E_LIB"

need_chromium

pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
mkdir lessons && cd lessons
make_lesson_folder TELSIR.KVX
start_web_server
pids+=("$server_pid")
lessons_pid=$server_pid lessons_url=$url lessons_teacher=$teacher_url
cd ..

mkdir keys && cd keys
cp "$KEY_LOG" ./key-log
echo students-token-0123456789 >students.token
echo teacher-token-0123456789 >teacher.token
web_program=./key-log start_web_server --token-file students.token \
  --teacher-token-file teacher.token
pids+=("$server_pid")
grep -q "teacher?token=TOKEN with the token in teacher.token" server.out ||
  fail "the log does not hide the teacher's token: $(cat server.out)"
! grep -q teacher-token-0123456789 server.out server.err || fail "the teacher's token is in the log"
status=0
"${as_server_user[@]}" "$server_console" --web 127.0.0.1:0 --token-file students.token --teacher-token-file students.token \
  ./key-log >same.out 2>same.err || status=$?
[ "$status" -ne 0 ] && grep -q "the teacher's token must not be the students' token" same.err ||
  fail "a server with one token for both started: $status $(cat same.err)"
keys_pid=$server_pid keys_url=$url keys_runs=$PWD/$runs_folder
cd ..

/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_teacher.py" "$lessons_url" "$lessons_teacher" \
  "${keys_url%%\?*}" students-token-0123456789 teacher-token-0123456789 "$keys_runs" ||
  fail "the teacher's page test failed; servers' logs: $(cat lessons/server.err keys/server.err)"
grep -q "a teacher's page opened" lessons/server.err || fail "the log does not say the page opened"
grep -q "a teacher's page watches run [0-9]" lessons/server.err ||
  fail "the log does not say which run the page watches"
cd lessons && server_pid=$lessons_pid && stop_web_server && cd ..
cd keys && server_pid=$keys_pid && stop_web_server
