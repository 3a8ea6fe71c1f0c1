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
[ "$1" == --build ] || exit 0
echo "[1/2] Building CXX object launcher/main.cpp.o"
echo "[2/2] Linking CXX executable libexec/lessons/launcher"
mkdir -p "$2/libexec/lessons"
printf '#!/bin/sh\necho "the launcher started in $(basename "$PWD")"\n' >"$2/libexec/lessons/launcher"
chmod +x "$2/libexec/lessons/launcher"
cp "$2/libexec/lessons/launcher" "$2/libexec/lessons/demo-module"
echo TELSIR.KVX >"$2/module-files.txt"
EOF_CMAKE
chmod +x stand-ins/*

PATH="$PWD/stand-ins:$PATH" tree/run >run.out 2>&1 </dev/null || fail "./run failed: $(cat run.out)"
grep -qF "[2/2] Linking CXX executable" run.out || fail "./run showed no build progress: $(cat run.out)"
[ "$(tail -1 run.out)" == "the launcher started in demo" ] || fail "./run ended with: $(cat run.out)"
