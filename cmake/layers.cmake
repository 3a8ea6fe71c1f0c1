# Each folder of the tree is one layer, built as one library. A library sees
# only its own headers and those of the libraries it links: its headers are
# linked into an include root of its own, so a source that includes a header
# from a layer above its own fails to compile.

# layer_root(NAME VARIABLE): where the include root of the layer library NAME lies.
function(layer_root name variable)
  set(${variable} ${CMAKE_BINARY_DIR}/layers/${name} PARENT_SCOPE)
endfunction()

# layer_library(NAME FOLDER folder [MODULE] SOURCES ... [PIECES ...] [LINKS ...] [PRIVATE_LINKS ...])
# PIECES are layer_piece libraries of this layer, whose objects the library holds.
function(layer_library name)
  cmake_parse_arguments(LAYER "MODULE" "FOLDER" "SOURCES;PIECES;LINKS;PRIVATE_LINKS" ${ARGN})
  layer_root(${name} root)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${LAYER_FOLDER}
    ${PROJECT_SOURCE_DIR}/${LAYER_FOLDER}/*.h)
  file(MAKE_DIRECTORY ${root}/${LAYER_FOLDER})
  foreach(header ${headers})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${LAYER_FOLDER}/${header}
      ${root}/${LAYER_FOLDER}/${header} SYMBOLIC)
  endforeach()
  set(sources ${LAYER_SOURCES})
  foreach(piece ${LAYER_PIECES})
    list(APPEND sources $<TARGET_OBJECTS:${piece}>)
  endforeach()
  if(LAYER_MODULE)
    add_library(${name} MODULE ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  # Installed, the headers of every layer stand under one include root.
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${root}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${PROJECT_NAME}>)
  target_link_libraries(${name} PUBLIC ${LAYER_LINKS} PRIVATE ${LAYER_PRIVATE_LINKS})
endfunction()

# layer_piece(NAME LAYER layer SOURCES ... [LINKS ...]): some of a layer's
# sources as a library of their own, over the layer's include root, for what
# needs those pieces alone (a build tool, a fuzz target). The layer library
# holds the piece's objects through its PIECES, so they are compiled once.
function(layer_piece name)
  cmake_parse_arguments(PIECE "" "LAYER" "SOURCES;LINKS" ${ARGN})
  layer_root(${PIECE_LAYER} root)
  add_library(${name} OBJECT ${PIECE_SOURCES})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${PIECE_LINKS})
endfunction()
