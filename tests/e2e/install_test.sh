# An installation into a temporary prefix, moved elsewhere, runs with the build
# and source trees out of reach: the lessons command chooses a lesson headless,
# the launcher on its own finds its console, only the module writer's headers
# are installed, the example module of the module writer's guide builds against
# it with pkg-config and with CMake and on its own starts the installed console
# from the PATH, and a window wanted without the window module is said in one
# line.
source "$E2E_LIB"

cmake --install "$BUILD_DIR" --prefix "$PWD/first" >/dev/null
mv first moved
prefix=$PWD/moved

# The headers a module writer includes are installed, the run-time's own are not.
for header in services/screen.h services/system.h console_link/pc_keys.h; do
  [ -f "$prefix/include/lessons/$header" ] || fail "no installed $header"
done
for header in console_link/link.h services/drawing/painter.h font/font.h; do
  [ ! -e "$prefix/include/lessons/$header" ] || fail "$header, no module's header, is installed"
done

choose_lesson C annalindqvist "$PWD/module.text" >choose.script
# The guide's example module and its CMake file, as the guide shows them.
awk '/^```cpp$/ {on = 1; next} /^```$/ {on = 0} on' "$SOURCE_DIR/docs/modules.md" >hello.cpp
awk '/^```cmake$/ {on = 1; next} /^```$/ {on = 0} on' "$SOURCE_DIR/docs/modules.md" >CMakeLists.txt
[ -s hello.cpp ] && [ -s CMakeLists.txt ] || fail "no example in docs/modules.md"
printf '"JOHNSMITH","03-14-1988","Fluids",0\r\n' >HAVRISK.DAT
printf 'wait input\nsnapshot hello.text\nkey Enter\nwait end\n' >hello.script

cat >steps.sh <<'EOF_STEPS'
set -u
prefix=$1
status() { "$@" >/dev/null 2>>steps.err; echo $?; }
HOME=$PWD/home status "$prefix/bin/lessons" -- --headless --script "$PWD/choose.script" \
  --timeout 30 >lessons.status
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/libexec/lessons/launcher" </dev/null >/dev/null \
  2>alone.err
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
status g++ $MODULE_FLAGS hello.cpp $(pkg-config --cflags --libs lessons) -o HELLO >pkgconfig.status
status cmake -S . -B hello-build -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$MODULE_FLAGS" >cmake.status
status cmake --build hello-build >>cmake.status
status "$prefix/bin/console" --headless --script hello.script --timeout 30 ./HELLO >hello.status
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$prefix/bin:$PATH" ./HELLO </dev/null >/dev/null \
  2>hello-alone.err
rm "$prefix/libexec/lessons/console-window.so"
DISPLAY=:0 "$prefix/bin/console" --timeout 10 "$prefix/libexec/lessons/launcher" </dev/null \
  >/dev/null 2>nowindow.err
exit 0
EOF_STEPS

# Out of reach: empty file systems over both trees, where this system allows it.
if unshare --mount true 2>/dev/null; then
  unshare --mount bash -c 'mount -t tmpfs none "$1" && mount -t tmpfs none "$2" && bash steps.sh "$3"' \
    _ "$BUILD_DIR" "$SOURCE_DIR" "$prefix" || fail "cannot hide the build and source trees"
else
  echo "note: cannot hide the build tree here; running beside it" >&2
  bash steps.sh "$prefix"
fi

[ "$(cat lessons.status)" == 0 ] || fail "lessons exited $(cat lessons.status): $(cat steps.err)"
expect_line module.text 1 MABRUNE.KVX
record='"ANNALINDQVIST","03-14-1988","Capillaries",'
expect_line module.text 2 '"ANNALINDQVIST","03-14-1988",'
expect_line module.text 3 '"Capillaries",'"$(tr -d '\r' <home/.local/share/lessons/HAVRISK.DAT | cut -d, -f4)"
[ "$(head -c ${#record} home/.local/share/lessons/HAVRISK.DAT)" == "$record" ] ||
  fail "the student's folder holds no record of the lesson"
grep -q "cannot start the console" alone.err && fail "the launcher did not find its console"
grep -q "there is no terminal and no graphical display" hello-alone.err ||
  fail "the example on its own did not start the installed console: $(cat hello-alone.err)"
[ "$(cat pkgconfig.status)" == 0 ] || fail "the example does not build with pkg-config: $(cat steps.err)"
[ "$(cat cmake.status)" == "0
0" ] || fail "the example does not build with CMake: $(cat steps.err)"
[ -x hello-build/hello ] || fail "CMake built no example"
[ "$(cat hello.status)" == 0 ] || fail "the example exited $(cat hello.status): $(cat steps.err)"
expect_line hello.text 12 "Hello, JOHNSMITH."
[ "$(grep -c "window module $prefix/libexec/lessons/console-window.so is missing" nowindow.err)" == 1 ] ||
  fail "no line of the missing window module: $(cat nowindow.err)"
