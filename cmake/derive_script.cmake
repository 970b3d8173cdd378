# cmake -DSOURCE=a.lua -DOUTPUT=b.lua [-DRENAME_FROM=x -DRENAME_TO=y]
#       [-DDROP=key-prefix] [-DADD=entries.inc] -P derive_script.cmake
# Writes a library's own copy of another library's translator table script:
# RENAME_FROM becomes RENAME_TO everywhere, the entry lines whose key starts
# with DROP are left out, and the lines of ADD go in before the line that
# closes the first table (a line holding "}" alone). The text is handled as
# one string, never as a CMake list, so ';' in a script stays as it is.
file(READ "${SOURCE}" _text)
if(DEFINED RENAME_FROM AND NOT RENAME_FROM STREQUAL "")
  string(REPLACE "${RENAME_FROM}" "${RENAME_TO}" _text "${_text}")
endif()
if(DEFINED DROP AND NOT DROP STREQUAL "")
  string(REGEX REPLACE "\n[ \t]*\\[\"${DROP}[^\n]*" "" _text "${_text}")
endif()
if(DEFINED ADD AND NOT ADD STREQUAL "")
  file(READ "${ADD}" _add)
  string(FIND "${_text}" "\n}\n" _close)
  if(_close LESS 0)
    message(FATAL_ERROR "${SOURCE}: no line closes a table")
  endif()
  math(EXPR _at "${_close} + 1")
  string(SUBSTRING "${_text}" 0 ${_at} _head)
  string(SUBSTRING "${_text}" ${_at} -1 _tail)
  set(_text "${_head}${_add}${_tail}")
endif()
file(WRITE "${OUTPUT}.tmp" "${_text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
