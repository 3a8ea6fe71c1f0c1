# Turns a file into a C++ source that defines its bytes as an array.
# cmake -DINPUT=file -DOUTPUT=source.cpp -DNAMESPACE=ns -DNAME=kName
#   [-DMARKER=word -DINSERT=part] [-DSQUEEZE=ON] -P embed.cmake
# With MARKER, the line of INPUT that holds "@MARKER@" is replaced by the text of INSERT.
# With SQUEEZE, the lines lose their indentation, and the lines that are only a
# // comment go, so that the page is smaller on the wire; the others keep their ends.
if(DEFINED MARKER OR SQUEEZE)
  file(READ ${INPUT} joined)
  if(DEFINED MARKER)
    file(READ ${INSERT} part)
    string(REGEX MATCH "[^\n]*@${MARKER}@[^\n]*\n" line "${joined}")
    if(NOT line)
      message(FATAL_ERROR "${INPUT} has no line with @${MARKER}@")
    endif()
    string(REPLACE "${line}" "${part}" joined "${joined}")
  endif()
  if(SQUEEZE)
    string(REGEX REPLACE "\n[ \t]+" "\n" joined "${joined}")
    string(REGEX REPLACE "\n//[^\n]*" "" joined "${joined}")
  endif()
  set(INPUT ${OUTPUT}.in)
  file(WRITE ${INPUT} "${joined}")
endif()
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Made from ${INPUT} by the build.\n"
  "#include <cstddef>\n"
  "namespace ${NAMESPACE} {\n"
  "extern const unsigned char ${NAME}[] = {${bytes}};\n"
  "extern const std::size_t ${NAME}Size = sizeof ${NAME};\n"
  "}\n")
