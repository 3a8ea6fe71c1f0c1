# What `cmake --install` puts where: the programs, their parts, the run-time
# for module writers (static libraries, the headers they include, a pkg-config
# file and a CMake package), the desktop entry with its icon, the man pages and
# the class server's systemd unit.
include(CMakePackageConfigHelpers)

install(TARGETS console lessons RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS launcher demo-module lessons-notice console-window
  RUNTIME DESTINATION ${LESSONS_PARTS_DIR} LIBRARY DESTINATION ${LESSONS_PARTS_DIR})
install(DIRECTORY ${LESSONS_BUILD_PARTS}/demo DESTINATION ${LESSONS_PARTS_DIR})

set(runtime_libraries services services_drawing services_files services_errors services_numbers font
  console_link)
install(TARGETS ${runtime_libraries} EXPORT lessons-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The headers a module writer includes, and those they include in turn: the
# rest of the layers' headers are the run-time's own and stay out.
set(pending services/screen.h services/system.h console_link/pc_keys.h)
set(module_headers)
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST module_headers)
    continue()
  endif()
  list(APPEND module_headers ${header})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
  file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(include ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" include "${include}")
    list(APPEND pending ${include})
  endforeach()
endwhile()
foreach(header ${module_headers})
  cmake_path(GET header PARENT_PATH folder)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${PROJECT_NAME}/${folder})
endforeach()

install(EXPORT lessons-targets NAMESPACE lessons::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/lessonsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/lessonsConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/lessonsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/lessonsConfig.cmake
  ${PROJECT_BINARY_DIR}/lessonsConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME})
# The pkg-config file finds the installation from where it lies, so it may be moved.
file(RELATIVE_PATH PC_PREFIX_FROM_PCFILEDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/lessons.pc.in ${PROJECT_BINARY_DIR}/lessons.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lessons.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/data/lessons.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LESSONS_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
install(FILES ${LESSONS_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The class server's unit, where systemd looks for a package's units; no
# rule enables it. It names the installed programs, so it is filled in as it
# is installed, for the prefix installed to: the package's when cpack
# installs, that of `cmake --install` otherwise. Each prefix has a copy of its
# own in the build tree, so that installs to two prefixes at once do not mix.
install(CODE "
  set(PROGRAMS [[${CMAKE_INSTALL_BINDIR}]])
  set(PARTS [[${LESSONS_PARTS_DIR}]])
  cmake_path(ABSOLUTE_PATH PROGRAMS BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\")
  cmake_path(ABSOLUTE_PATH PARTS BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\")
  set(unit \"${PROJECT_BINARY_DIR}/units\${CMAKE_INSTALL_PREFIX}/lessons-web.service\")
  configure_file([[${PROJECT_SOURCE_DIR}/data/lessons-web.service.in]] \"\${unit}\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
    FILES \"\${unit}\")
")

# Installed under the package's prefix, beside other libraries.
foreach(library ${runtime_libraries})
  set_target_properties(${library} PROPERTIES OUTPUT_NAME lessons-${library})
endforeach()
