# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P embed.cmake
# Writes OUTPUT, defining sample_service::fixture_bytes() over the bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by embed.cmake; do not edit.\n"
  "#include \"tools/sample-service/fixture.hpp\"\n\n"
  "namespace {\nconst unsigned char kBytes[] = {${bytes}};\n}\n\n"
  "std::string_view sample_service::fixture_bytes() {\n"
  "  return {reinterpret_cast<const char*>(kBytes), sizeof kBytes};\n}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
