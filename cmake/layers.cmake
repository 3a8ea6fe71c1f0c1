# Each folder of the tree is one layer, built as one library. A library sees
# only its own headers and those of the libraries it links: its headers are
# linked into an include root of its own, so a source that includes a header
# from a layer above its own fails to compile.
#
# layer_library(NAME FOLDER folder [STATIC|MODULE] SOURCES ... [LINKS ...] [PRIVATE_LINKS ...])
function(layer_library name)
  cmake_parse_arguments(LAYER "MODULE" "FOLDER" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${LAYER_FOLDER}
    ${PROJECT_SOURCE_DIR}/${LAYER_FOLDER}/*.h)
  file(MAKE_DIRECTORY ${root}/${LAYER_FOLDER})
  foreach(header ${headers})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${LAYER_FOLDER}/${header}
      ${root}/${LAYER_FOLDER}/${header} SYMBOLIC)
  endforeach()
  if(LAYER_MODULE)
    add_library(${name} MODULE ${LAYER_SOURCES})
  else()
    add_library(${name} STATIC ${LAYER_SOURCES})
  endif()
  # Installed, the headers of every layer stand under one include root.
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${root}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${PROJECT_NAME}>)
  target_link_libraries(${name} PUBLIC ${LAYER_LINKS} PRIVATE ${LAYER_PRIVATE_LINKS})
endfunction()
