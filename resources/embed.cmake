# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=kName -P embed.cmake
# Writes the bytes of INPUT as `extern const unsigned char SYMBOL[]` and `SYMBOLSize`.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n"
     "namespace tetrabloom {\n"
     "extern const unsigned char ${SYMBOL}[] = {\n${bytes}0};\n"
     "extern const std::size_t ${SYMBOL}Size = ${size};\n}  // namespace tetrabloom\n")
