# Embeds a file's bytes in a C++ source, so a program carries them without
# reading anything at run time:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P EmbedFile.cmake
# defines `extern const char name[]` (the bytes, then a zero) and
# `extern const std::size_t name_size` (the byte count without the zero).
# velmoor_embed_file(target input symbol) adds such a source to a target.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  file(SIZE "${INPUT}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('[^']*',){16})" "\\1\n  " bytes "${bytes}")
  file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT}; do not edit.\n"
    "#include <cstddef>\n"
    "extern const char ${SYMBOL}[];\n"
    "extern const std::size_t ${SYMBOL}_size;\n"
    "const char ${SYMBOL}[] = {\n  ${bytes}'\\0'};\n"
    "const std::size_t ${SYMBOL}_size = ${size};\n")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(VELMOOR_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
function(velmoor_embed_file target input symbol)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol} -P ${VELMOOR_EMBED_SCRIPT}
    DEPENDS ${input} ${VELMOOR_EMBED_SCRIPT}
    COMMENT "Embedding ${input}")
  target_sources(${target} PRIVATE ${output})
endfunction()
