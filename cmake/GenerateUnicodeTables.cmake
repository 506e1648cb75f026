# Writes the character property tables of the pane core's text rules from the
# Unicode Character Database that Debian's unicode-data package installs. Run
# as a script at build time (the build machine's CMake, so a cross build gets
# them the same way):
#
#   cmake -DUNICODE_DIR=/usr/share/unicode -DOUTPUT=unicode_tables.inc -P GenerateUnicodeTables.cmake
#
# The output holds, for each property, its values as an enum and its ranges
# of code points as {first, last, value}; every code point that no range
# names has the value 0 (the files' @missing value). No table is written by
# hand: a newer database gives newer tables with the next build.

cmake_minimum_required(VERSION 3.25)

if(NOT UNICODE_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DUNICODE_DIR=<dir> -DOUTPUT=<file> -P GenerateUnicodeTables.cmake")
endif()

set(range_pattern "^([0-9A-F]+)(\\.\\.([0-9A-F]+))? *; *([A-Za-z_]+)")

# Appends to `out` the ranges of `file` whose value is one of `values`, each
# written with its index in `values` plus `offset` (so that a list's first
# name can stand for 0, the value of every code point not listed).
function(append_ranges out file values offset)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing: install Debian's unicode-data package")
  endif()
  list(JOIN values "|" alternatives)
  file(STRINGS "${file}" lines REGEX "^[0-9A-F]+(\\.\\.[0-9A-F]+)? *; *(${alternatives}) *(#|$)")
  set(text "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "${range_pattern}")
      continue()
    endif()
    set(first "${CMAKE_MATCH_1}")
    set(last "${CMAKE_MATCH_3}")
    set(name "${CMAKE_MATCH_4}")
    if(last STREQUAL "")
      set(last "${first}")
    endif()
    list(FIND values "${name}" index)
    if(index LESS 0)
      continue()
    endif()
    math(EXPR value "${index} + ${offset}")
    string(APPEND text "    {0x${first}, 0x${last}, ${value}},\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Writes an enum of a property's values, in the order given.
function(write_enum out name values)
  set(text "enum class ${name} : std::uint8_t {\n")
  foreach(value IN LISTS values)
    string(APPEND text "    ${value},\n")
  endforeach()
  string(APPEND text "};\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Grapheme_Cluster_Break and Word_Break, with Other first.
set(grapheme_values Other CR LF Control Extend ZWJ Regional_Indicator Prepend SpacingMark L V T LV LVT)
set(word_values
  Other CR LF Newline Extend ZWJ Regional_Indicator Format Katakana Hebrew_Letter ALetter Single_Quote
  Double_Quote MidNumLet MidLetter MidNum Numeric ExtendNumLet WSegSpace)
append_ranges(grapheme_ranges "${UNICODE_DIR}/auxiliary/GraphemeBreakProperty.txt" "${grapheme_values}" 0)
append_ranges(word_ranges "${UNICODE_DIR}/auxiliary/WordBreakProperty.txt" "${word_values}" 0)
write_enum(grapheme_enum GraphemeBreak "${grapheme_values}")
write_enum(word_enum WordBreak "${word_values}")

# The binary properties the rules need, each a list of ranges of value 1.
append_ranges(pictographic_ranges "${UNICODE_DIR}/emoji/emoji-data.txt" "Extended_Pictographic" 1)
append_ranges(space_ranges "${UNICODE_DIR}/PropList.txt" "White_Space" 1)
# The scripts of East Asian ideographic and kana text.
append_ranges(ideographic_ranges "${UNICODE_DIR}/Scripts.txt" "Han;Hiragana;Katakana" 1)
# Punctuation and symbols (general categories P* and S*).
append_ranges(punctuation_ranges "${UNICODE_DIR}/extracted/DerivedGeneralCategory.txt"
              "Pc;Pd;Ps;Pe;Pi;Pf;Po;Sm;Sc;Sk;So" 1)

file(STRINGS "${UNICODE_DIR}/auxiliary/WordBreakProperty.txt" version_line LIMIT_COUNT 1)
string(REGEX REPLACE "^# WordBreakProperty-(.*)\\.txt$" "\\1" version "${version_line}")

file(WRITE "${OUTPUT}.tmp" "\
// The character properties of the text rules, written by
// cmake/GenerateUnicodeTables.cmake from the Unicode Character Database
// ${version} (${UNICODE_DIR}); made anew by every build, never edited.
// A code point that no range names has the value 0.

${grapheme_enum}
${word_enum}
inline constexpr UnicodeRange kGraphemeBreakRanges[] = {
${grapheme_ranges}};

inline constexpr UnicodeRange kWordBreakRanges[] = {
${word_ranges}};

inline constexpr UnicodeRange kExtendedPictographicRanges[] = {
${pictographic_ranges}};

inline constexpr UnicodeRange kWhiteSpaceRanges[] = {
${space_ranges}};

inline constexpr UnicodeRange kIdeographicScriptRanges[] = {
${ideographic_ranges}};

inline constexpr UnicodeRange kPunctuationRanges[] = {
${punctuation_ranges}};

inline constexpr const char* kUnicodeVersion = \"${version}\";
")
# Only a changed table touches the output, so that nothing rebuilds needlessly.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
