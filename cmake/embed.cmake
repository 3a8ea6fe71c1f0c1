# Turns a file into a C++ source that defines its bytes as an array.
# cmake -DINPUT=file -DOUTPUT=source.cpp -DNAMESPACE=ns -DNAME=kName
#   [-DMARKER=word -DINSERT=part] -P embed.cmake
# With MARKER, the line of INPUT that holds "@MARKER@" is replaced by the text of INSERT.
if(DEFINED MARKER)
  file(READ ${INPUT} text)
  file(READ ${INSERT} part)
  string(REGEX MATCH "[^\n]*@${MARKER}@[^\n]*\n" line "${text}")
  if(NOT line)
    message(FATAL_ERROR "${INPUT} has no line with @${MARKER}@")
  endif()
  string(REPLACE "${line}" "${part}" joined "${text}")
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
