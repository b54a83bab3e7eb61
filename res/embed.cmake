# Writes OUTPUT, a C++ file that defines `const char NAME[]` as the bytes of
# INPUT followed by a NUL. Run as: cmake -DINPUT=.. -DOUTPUT=.. -DNAME=.. -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.new"
  "// Generated from ${INPUT} at build time.\n"
  "#include \"res/page_resources.h\"\n"
  "namespace res {\nconst char ${NAME}[] = {${bytes}0};\n}\n")
# Untouched when the same, so nothing rebuilds for nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
