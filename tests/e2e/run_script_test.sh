# ./run shows the build's progress, then starts the launcher in the demo lesson
# folder. The build tools here are stand-ins, so only the script is tried.
source "$E2E_LIB"

mkdir -p tree/tools stand-ins
cp "$SOURCE_DIR/run" tree/
cp "$SOURCE_DIR/tools/setup.sh" tree/tools/
cat >stand-ins/dpkg-query <<'EOF_DPKG'
#!/usr/bin/env bash
echo 'install ok installed'
EOF_DPKG
cat >stand-ins/cmake <<'EOF_CMAKE'
#!/usr/bin/env bash
[ "$1" == --build ] || { mkdir -p "$3" && touch "$4/build.ninja"; exit 0; }
[ -e "$2/built" ] && { echo "ninja: no work to do."; exit 0; }
echo "[1/2] Building CXX object launcher/main.cpp.o"
echo "[2/2] Linking CXX executable libexec/lessons/launcher"
mkdir -p "$2/libexec/lessons"
printf '#!/bin/sh\necho "the launcher started in $(basename "$PWD")"\n' >"$2/libexec/lessons/launcher"
chmod +x "$2/libexec/lessons/launcher"
cp "$2/libexec/lessons/launcher" "$2/libexec/lessons/demo-module"
mkdir -p "$2/bin"
printf '#!/bin/sh\necho "the console started with $*"\n' >"$2/bin/console"
chmod +x "$2/bin/console"
echo TELSIR.KVX >"$2/module-files.txt"
touch "$2/built"
EOF_CMAKE
chmod +x stand-ins/*

run_it() {
  env -u DISPLAY -u WAYLAND_DISPLAY PATH="$PWD/stand-ins:$PATH" tree/run >run.out 2>&1 </dev/null ||
    fail "./run failed: $(cat run.out)"
  [ "$(tail -1 run.out)" == "the launcher started in demo" ] || fail "./run ended with: $(cat run.out)"
  grep -qxF "Starting the launcher in demo/, in this terminal (no display for a window)." run.out ||
    fail "./run did not say what it starts: $(cat run.out)"
}

run_it
grep -qF "[2/2] Linking CXX executable" run.out || fail "./run showed no build progress: $(cat run.out)"
[ -e tree/build-run/built ] || fail "./run did not build in its own folder: $(cat run.out)"

# With nothing to build, no word of a build.
run_it
grep -qi "build" run.out && fail "./run spoke of a build with nothing to build: $(cat run.out)"

# Served on this machine's own address, ./run says that a phone cannot open it.
for web in "" 8081 127.0.0.1:8081; do
  PATH="$PWD/stand-ins:$PATH" tree/run --web $web >run.out 2>&1 </dev/null ||
    fail "./run --web $web failed: $(cat run.out)"
  grep -qF "a phone or another computer cannot" run.out ||
    fail "./run --web $web gave no word of the loopback address: $(cat run.out)"
  port=${web##*:}
  grep -qF "./run --web 0.0.0.0:${port:-8080}" run.out ||
    fail "./run --web $web did not say how to serve the network: $(cat run.out)"
done
PATH="$PWD/stand-ins:$PATH" tree/run --web 0.0.0.0:8081 >run.out 2>&1 </dev/null
[ "$(tail -1 run.out)" == "the console started with --web 0.0.0.0:8081 ./launcher" ] ||
  fail "./run --web 0.0.0.0:8081 ended with: $(cat run.out)"
grep -qF "cannot" run.out && fail "./run --web 0.0.0.0:8081 warned of the network: $(cat run.out)"
true
