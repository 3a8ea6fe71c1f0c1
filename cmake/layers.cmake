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
  set_property(GLOBAL APPEND PROPERTY LESSONS_LAYERS "${name}|${LAYER_FOLDER}|${root}")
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

# write_include_rules(): writes include_rules.txt into the build tree, for
# tools/check_includes.py: each layer library's folder and include root, and
# for each target built from the tree its sources and the include directories
# its compiler is given, through everything it links.
function(write_include_rules)
  get_property(layers GLOBAL PROPERTY LESSONS_LAYERS)
  set(rules)
  foreach(layer ${layers})
    string(REPLACE "|" "\t" layer "${layer}")
    string(APPEND rules "layer\t${layer}\n")
  endforeach()
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      get_target_property(target_sources ${target} SOURCES)
      set(sources)
      foreach(source ${target_sources})
        if(source MATCHES "^\\$<")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${source} NORMALIZE in_tree)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${source} NORMALIZE in_build)
        if(in_tree AND NOT in_build)
          cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
          list(APPEND sources ${source})
        endif()
      endforeach()
      if(sources)
        string(APPEND rules
          "target\t${target}\t${sources}\t$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>\n")
      endif()
    endforeach()
  endwhile()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/include_rules.txt CONTENT "${rules}")
endfunction()
