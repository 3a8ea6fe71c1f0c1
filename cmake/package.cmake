# The Debian package, from the install rules: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lessons on body water and electrolytes, with their launcher")
set(CPACK_PACKAGE_DESCRIPTION
  "The start-up program of a series of lessons on body water and electrolytes, the console that shows its 320 x 200 four-colour screen in a window, a terminal or headless, the lessons command that gives each student a lesson folder of their own, and the run-time for writing lesson modules.")
set(CPACK_PACKAGE_CONTACT "Lessons maintainers <lessons@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# The shared libraries the programs and the window module need, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The class records' PostgreSQL client and the service manager's library, which
# the console loads only where it needs them, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5, libsystemd0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkg-config, cmake, g++")
# After an upgrade, the class server that runs is reloaded, its runs kept.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
