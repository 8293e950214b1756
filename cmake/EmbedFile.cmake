# Writes a C++ source that holds the bytes of a file built earlier:
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DNAME=kName -P EmbedFile.cmake
# It defines `const unsigned char NAME[]` and `const std::size_t NAMESize`.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Made from ${INPUT} by cmake/EmbedFile.cmake.\n#include <cstddef>\n"
  "extern const unsigned char ${NAME}[] = {\n${bytes}\n};\n"
  "extern const std::size_t ${NAME}Size = sizeof ${NAME};\n")
