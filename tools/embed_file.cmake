# Turns a binary file into a C++ source file holding it as a byte array.
# Usage: cmake -DINPUT=file -DOUTPUT=out.cpp -DSYMBOL=name [-DEXPECTED_SIZE=n] -P embed_file.cmake
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR size "${hex_length} / 2")
if(DEFINED EXPECTED_SIZE AND NOT size EQUAL EXPECTED_SIZE)
  message(FATAL_ERROR "${INPUT} is ${size} bytes, expected ${EXPECTED_SIZE}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated at build time from ${INPUT}; not part of the sources.\nextern const unsigned char ${SYMBOL}[${size}];\nconst unsigned char ${SYMBOL}[${size}] = {\n${bytes}\n};\n")
