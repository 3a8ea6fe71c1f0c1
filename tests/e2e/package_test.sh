# The Debian package builds from the install rules, holds the programs, the
# desktop entry, its icon and the man pages, declares what it needs, and brings
# a class server's unit that starts from what the package installs, and
# reloads a running class server after an upgrade, and only then.
source "$E2E_LIB"

cpack -G DEB -B "$PWD" --config "$BUILD_DIR/CPackConfig.cmake" >cpack.out 2>&1 ||
  fail "cpack failed: $(tail -5 cpack.out)"
package=$(ls lessons_*.deb)
dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./|/|' >contents
for file in /usr/bin/console /usr/bin/lessons /usr/libexec/lessons/launcher \
  /usr/libexec/lessons/demo-module /usr/libexec/lessons/console-window.so \
  /usr/share/applications/lessons.desktop /usr/share/icons/hicolor/128x128/apps/lessons.png \
  /usr/share/man/man1/console.1.gz /usr/share/man/man1/lessons.1.gz \
  /usr/lib/pkgconfig/lessons.pc /usr/lib/cmake/lessons/lessonsConfig.cmake \
  /usr/include/lessons/services/screen.h; do
  grep -qx "$file" contents || fail "the package has no $file"
done
depends=$(dpkg-deb -f "$package" Depends)
for library in libsdl2 libpng; do
  [[ $depends == *$library* ]] || fail "the package does not depend on $library: $depends"
done

# The class server's unit, read out of the package: every path it names is in
# the package, its program can be run, or it is a file the admin makes as
# docs/class-server.md says; and systemd takes it as it stands.
root=$PWD/root
dpkg-deb -x "$package" "$root"
unit=/usr/lib/systemd/system/lessons-web.service
[ -f "$root$unit" ] || fail "the package has no $unit"
grep -v '^[[:space:]]*#' "$root$unit" | grep -o '/[^[:space:]:]*' | sort -u >unit-paths
[ -s unit-paths ] || fail "the unit names no path"
while read -r path; do
  [ -e "$root$path" ] || grep -qF "$path" "$SOURCE_DIR/docs/class-server.md" ||
    fail "the unit names $path, which is neither in the package nor made by the admin"
done <unit-paths
program=$(sed -n 's/^ExecStart=[-@:+!]*\([^[:space:]]*\).*/\1/p' "$root$unit")
[ -x "$root$program" ] || fail "the unit's program $program is not in the package"
check_unit "$root" "$unit"

# The maintainer script, with a systemctl that logs what it is asked.
dpkg-deb -e "$package" control
[ -x control/postinst ] || fail "the package has no postinst"
mkdir bin
cat >bin/systemctl <<'EOF_SYSTEMCTL'
#!/bin/sh
echo "$*" >>"$LOG"
[ "$1" != is-active ] || [ -n "$ACTIVE" ]
EOF_SYSTEMCTL
chmod +x bin/systemctl
while read -r label version active expected; do
  : >systemctl.log
  LOG=$PWD/systemctl.log ACTIVE=${active#-} PATH=$PWD/bin:$PATH sh control/postinst configure "${version#-}" ||
    fail "the postinst failed: $label"
  grep -q "^reload lessons-web.service$" systemctl.log && reloaded=yes || reloaded=no
  [ "$reloaded" = "$expected" ] || fail "the postinst, $label, reloaded: $reloaded; asked $(cat systemctl.log)"
done <<'EOF_CASES'
fresh-install - yes no
upgrade,running 1.0 yes yes
upgrade,stopped 1.0 - no
EOF_CASES

# A real install of a newer package over an older one, by dpkg into a folder of
# its own, while a class server of the older package serves runs typing: dpkg
# renames the newer console over the older, and the postinst reloads the
# server through a systemctl that runs the unit's ExecReload= line.
if ! /usr/bin/python3 -c 'import websockets' 2>/dev/null; then
  echo "SKIP: python3-websockets is not installed, so the upgrade of a serving class server is skipped"
  exit 0
fi
version=$(dpkg-deb -f "$package" Version)
mkdir newer
cpack -G DEB -B "$PWD/newer" -D CPACK_PACKAGE_VERSION="$version+1" --config "$BUILD_DIR/CPackConfig.cmake" \
  >cpack-newer.out 2>&1 || fail "cpack of a newer version failed: $(tail -5 cpack-newer.out)"
newer=$(ls newer/lessons_*.deb)
dpkg --compare-versions "$(dpkg-deb -f "$newer" Version)" gt "$version" ||
  fail "the second package, $(dpkg-deb -f "$newer" Version), is not newer than $version"
installed=$PWD/installed
admin=$PWD/dpkg
mkdir -p "$installed" "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
cat >bin/systemctl <<'EOF_SYSTEMCTL'
#!/bin/sh
case $1 in
is-active) exit 0 ;;
reload)
  line=$(sed -n 's/^ExecReload=//p' "$INSTALLED/usr/lib/systemd/system/lessons-web.service")
  # shellcheck disable=SC2086 # the unit's line, split into words as systemd does
  exec $(echo "$line" | sed "s|\$MAINPID|$SERVER_PID|; s|^/|$INSTALLED/|") ;;
esac
EOF_SYSTEMCTL
install_package() {
  INSTALLED=$installed PATH=$PWD/bin:$PATH dpkg --instdir="$installed" --admindir="$admin" \
    --force-not-root --force-depends --force-script-chrootless --log=/dev/null -i "$1" >"$2" 2>&1 ||
    fail "dpkg cannot install $1: $(tail -5 "$2")"
}
install_package "$package" dpkg-older.out
cp "$KEY_LOG" ./key-log
mkdir runtime
{
  declare -f fail install_package
  echo "installed=$installed admin=$admin"
  echo "install_package $newer dpkg-newer.out"
} >upgrade.sh
# The outlive test has the figures for a class; a few runs show the route.
RUNS=10 UPGRADE="bash upgrade.sh" /usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_outlive.py" \
  "$installed/usr/bin/console" "$PWD/runtime" || fail "runs did not outlive a real upgrade of the package"
