# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> [-DFUNCTION=<name> -DHEADER=<path>] -P embed.cmake
# Writes OUTPUT, defining sample_service::FUNCTION() (fixture_bytes unless given, declared in
# HEADER, tools/sample-service/fixture.hpp unless given) over the bytes of INPUT.
if(NOT FUNCTION)
  set(FUNCTION fixture_bytes)
endif()
if(NOT HEADER)
  set(HEADER tools/sample-service/fixture.hpp)
endif()
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by embed.cmake; do not edit.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace {\nconst unsigned char kBytes[] = {${bytes}};\n}\n\n"
  "std::string_view sample_service::${FUNCTION}() {\n"
  "  return {reinterpret_cast<const char*>(kBytes), sizeof kBytes};\n}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
