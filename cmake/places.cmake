# Where the parts of an installation lie, and the build tree laid out the same
# way: the programs people start in bin/, the parts they start in
# libexec/lessons/. Programs find each other by the relative path between the
# two, seen from their own file, so an installation works wherever it is moved.
include(GNUInstallDirs)

set(LESSONS_PARTS_DIR ${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME})
set(LESSONS_BUILD_PROGRAMS ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_BINDIR})
set(LESSONS_BUILD_PARTS ${CMAKE_BINARY_DIR}/${LESSONS_PARTS_DIR})

cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_BINDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
  OUTPUT_VARIABLE programs_full)
cmake_path(ABSOLUTE_PATH LESSONS_PARTS_DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
  OUTPUT_VARIABLE parts_full)
file(RELATIVE_PATH LESSONS_PROGRAMS_FROM_PARTS ${parts_full} ${programs_full})
file(RELATIVE_PATH LESSONS_PARTS_FROM_PROGRAMS ${programs_full} ${parts_full})

# lessons_place(TARGET PROGRAMS|PARTS): builds TARGET where it is installed.
function(lessons_place target place)
  if(place STREQUAL "PROGRAMS")
    set(folder ${LESSONS_BUILD_PROGRAMS})
  else()
    set(folder ${LESSONS_BUILD_PARTS})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder}
    LIBRARY_OUTPUT_DIRECTORY ${folder})
endfunction()
