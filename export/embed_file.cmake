# Writes the bytes of INPUT as a C++ array named NAME (and NAME##Size) into OUTPUT:
#   cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_file.cmake
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(SIZE "${INPUT}" size)
file(WRITE "${OUTPUT}"
  "// Made at build time from ${INPUT}.\n"
  "#include <cstddef>\n#include <cstdint>\n\n"
  "namespace cals::exports {\n\n"
  "extern const uint8_t ${NAME}[] = {${bytes}};\n"
  "extern const std::size_t ${NAME}Size = ${size};\n\n"
  "}  // namespace cals::exports\n")
