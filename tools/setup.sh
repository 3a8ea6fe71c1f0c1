# Installs the Debian packages the build and the tests need, where missing.
# Sourced by ./run, ./test, ./benchmark and ./fuzz.

packages=(
  cmake ninja-build g++ pkg-config python3 git clang-format
  libsdl2-dev libncurses-dev libpng-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libqrencode-dev libseccomp-dev libsystemd-dev zlib1g-dev
  libsqlite3-dev libpq-dev postgresql
  systemd tmux procps xvfb xdotool x11-utils imagemagick dpkg-dev
  clang libclang-rt-dev
  chromium chromium-driver python3-selenium python3-websockets zbar-tools haproxy
  firefox-esr orca
)
# axe-core comes from npm; a Node.js of another source brings its own npm, so
# these are installed only where their command is missing.
optional_packages=(npm)
command -v npm >/dev/null || packages+=(npm)

install_missing_packages() {
  local missing=() package
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Some packages are missing. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# configure DIR [cmake options...]: configures the whole tree in DIR.
configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# build DIR [cmake options...]: configures and builds the whole tree.
build() {
  configure "$@"
  cmake --build "$1"
}

# The fuzz build: clang, with the fuzz targets.
fuzz_build_options=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DFUZZ=ON
  -DBUILD_BENCHMARKS=OFF)

# lay_out_lesson_folder BUILD_DIR FOLDER: the lesson folder of the demo: a link
# to the built launcher, which finds its console from where it was built, and
# the demo module under every module file name the build lists.
lay_out_lesson_folder() {
  local parts name
  parts=$(realpath "$1")/libexec/lessons
  mkdir -p "$2"
  ln -sfn "$parts/launcher" "$2/launcher"
  while read -r name; do
    cp "$parts/demo-module" "$2/$name"
  done <"$1/module-files.txt"
}

# run_fuzzers SECONDS: builds the fuzz targets with clang in build-fuzz/ and runs
# each for SECONDS on a copy of its seed corpus, so the tree's corpus stays as it
# is. A crash, a leak, a sanitizer report or an input that runs longer than 10 s
# fails it; what the fuzzer found is kept in build-fuzz/. The copies lie in one
# temporary folder, removed however the function ends: it runs in a subshell, so
# its exit trap leaves the caller's traps alone.
run_fuzzers() (
  local seconds=$1 dir=build-fuzz source target work log inputs
  configure "$dir" "${fuzz_build_options[@]}"
  cmake --build "$dir" --target fuzzers
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  for source in fuzzers/*_fuzzer.cpp; do
    target=$(basename "$source" .cpp)
    mkdir "$work/$target"
    cp fuzzers/corpus/"$target"/* "$work/$target"/
    log=$dir/$target.log
    if ! UBSAN_OPTIONS=print_stacktrace=1 "$dir/fuzzers/$target" -max_total_time="$seconds" \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/$target-" "$work/$target" \
      >"$log" 2>&1; then
      tail -n 40 "$log" >&2
      echo "fuzz target $target failed; its log is $log" >&2
      return 1
    fi
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: $inputs inputs in $seconds s"
  done
)
