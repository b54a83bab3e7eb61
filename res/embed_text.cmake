# Turns a text file into a C++ source holding it as one character array:
# cmake -DSOURCE=file -DOUTPUT=file.cpp -DSYMBOL=name -P embed_text.cmake
file(READ "${SOURCE}" content)
string(FIND "${content}" ")QVRES\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SOURCE} holds the raw string's end marker")
endif()
file(WRITE "${OUTPUT}" "// Made from ${SYMBOL}'s file at build time; edit that file instead.\nnamespace res {\nextern const char ${SYMBOL}[];\nconst char ${SYMBOL}[] = R\"QVRES(${content})QVRES\";\n}  // namespace res\n")
