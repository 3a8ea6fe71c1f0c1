# A pipe, a folder or a device in the place of lessons.conf, the web token file
# or a headless script, and a token file far too large, get one line naming the
# file from both programs, at once: never a hang, never the defaults.
source "$E2E_LIB"

make_lesson_folder "${ALL_MODULES[@]}"
mkdir -p config/lessons home
export HOME=$PWD/home XDG_CONFIG_HOME=$PWD/config XDG_CONFIG_DIRS=$PWD/none
conf=$PWD/config/lessons/lessons.conf

# expect_refusal PROGRAM STATUS TEXT [arguments...]: PROGRAM ends within 10 s
# with STATUS and one line of stderr holding TEXT.
expect_refusal() {
  local program=$1 expected=$2 text=$3
  shift 3
  status=0
  timeout 10 "$program" "$@" </dev/null >out.txt 2>console.err || status=$?
  [ "$status" -ne 124 ] || fail "$(basename "$program") $* hung on $text"
  expect_status "$expected"
  [ "$(wc -l <console.err)" -eq 1 ] && grep -qF "$text" console.err ||
    fail "$(basename "$program") $* said: $(cat console.err), not one line with '$text'"
}

# place KIND PATH: a FIFO, a folder, or a link to /dev/zero at PATH.
place() {
  rm -rf "$2"
  case $1 in
  fifo) mkfifo "$2" ;;
  folder) mkdir "$2" ;;
  device) ln -s /dev/zero "$2" ;;
  esac
}

for kind in fifo:"it is a pipe (FIFO)" folder:"it is a folder" device:"it is a device"; do
  IFS=: read -r name what <<<"$kind"
  place "$name" "$conf"
  expect_refusal "$CONSOLE" 1 "cannot read $conf: $what" --web-config --web 127.0.0.1:0 ./launcher
  expect_refusal "$CONSOLE" 1 "cannot read $conf: $what" --web-url
  expect_refusal "$LESSONS" 1 "cannot read $conf: $what" -- --headless
  rm -rf "$conf"
  place "$name" token
  expect_refusal "$CONSOLE" 1 "cannot read the token file token: $what" \
    --web 127.0.0.1:0 --token-file token ./launcher
  place "$name" script
  expect_refusal "$CONSOLE" 2 "cannot read the script script: $what" \
    --headless --script script ./launcher
done

rm -rf token
head -c $((64 << 20)) /dev/zero | tr '\0' a >token
expect_refusal "$CONSOLE" 1 "cannot read the token file token: it is larger than 4 KiB" \
  --web-url --web 0.0.0.0:8080 --token-file token

# A byte-order mark before the first line is passed over.
printf '\xef\xbb\xbfweb = 0.0.0.0:8086\n' >"$conf"
printf '%s\n' 0123456789abcdef-in-a-file >token
"$CONSOLE" --web-url --token-file token >url.out 2>console.err ||
  fail "a lessons.conf with a byte-order mark: $(cat console.err)"
grep -q ":8086/?token=" url.out || fail "a lessons.conf with a byte-order mark gave $(head -1 url.out)"
