# Turns a file into a C++ source that defines its bytes as an array.
# cmake -DINPUT=file -DOUTPUT=source.cpp -DNAMESPACE=ns -DNAME=kName -P embed.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Made from ${INPUT} by the build.\n"
  "#include <cstddef>\n"
  "namespace ${NAMESPACE} {\n"
  "extern const unsigned char ${NAME}[] = {${bytes}};\n"
  "extern const std::size_t ${NAME}Size = sizeof ${NAME};\n"
  "}\n")
