# The Debian package builds from the install rules, holds the programs, the
# desktop entry, its icon and the man pages, and declares what it needs.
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
