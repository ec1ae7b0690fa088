# Builds the extension-to-media-type table from a mime.types database (one media type per
# line, followed by its extensions) and the overrides file. For an extension listed under
# several types the first listed wins. Usage:
#   cmake -DDATABASE=/etc/mime.types -DOVERRIDES=... -DOUTPUT=... -P generate_media_types.cmake

cmake_policy(SET CMP0007 NEW)

file(STRINGS "${DATABASE}" database_lines)
file(STRINGS "${OVERRIDES}" override_lines)

set(extensions "")
foreach(line IN LISTS database_lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  string(STRIP "${line}" line)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields type)
  foreach(extension IN LISTS fields)
    string(TOLOWER "${extension}" extension)
    if(NOT DEFINED "media_${extension}")
      set("media_${extension}" "${type}")
      list(APPEND extensions "${extension}")
    endif()
  endforeach()
endforeach()

foreach(line IN LISTS override_lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  string(STRIP "${line}" line)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(GET fields 0 extension)
  list(GET fields 1 type)
  string(TOLOWER "${extension}" extension)
  if(NOT DEFINED "media_${extension}")
    list(APPEND extensions "${extension}")
  endif()
  set("media_${extension}" "${type}")
endforeach()

list(SORT extensions)
list(LENGTH extensions count)
set(rows "")
foreach(extension IN LISTS extensions)
  string(REPLACE "\\" "\\\\" quoted_extension "${extension}")
  string(REPLACE "\"" "\\\"" quoted_extension "${quoted_extension}")
  string(APPEND rows "    {\"${quoted_extension}\", \"${media_${extension}}\"},\n")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${DATABASE} and the overrides when the program is built; do not edit.
#include \"service/media_type_table.h\"

namespace velunor::service::detail {

const MediaTypeRow kMediaTypeRows[] = {
${rows}};

const std::size_t kMediaTypeRowCount = ${count};

}  // namespace velunor::service::detail
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
