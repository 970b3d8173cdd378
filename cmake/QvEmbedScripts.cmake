# Embeds translator scripts into a library: at build time the listed files are
# written as byte arrays into one generated source that defines
#   extern const qvxlatorlua_EmbeddedScript SYMBOL[];
#   extern const size_t SYMBOL_count;
# in preload order. The scripts are never read from disk at run time.
function(qv_embed_scripts target symbol)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_out} -DSYMBOL=${symbol} "-DFILES=${ARGN}"
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_scripts.cmake
    DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/cmake/embed_scripts.cmake
    COMMENT "Embedding translator scripts into ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()

# Writes OUTPUT at build time as this library's copy of the translator table
# script SOURCE (see derive_script.cmake): optional arguments RENAME_FROM,
# RENAME_TO, DROP (a key prefix) and ADD (a file of entry lines).
function(qv_derive_script source output)
  cmake_parse_arguments(_d "" "RENAME_FROM;RENAME_TO;DROP;ADD" "" ${ARGN})
  set(_deps ${source} ${CMAKE_SOURCE_DIR}/cmake/derive_script.cmake)
  if(_d_ADD)
    list(APPEND _deps ${_d_ADD})
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output}
            -DRENAME_FROM=${_d_RENAME_FROM} -DRENAME_TO=${_d_RENAME_TO}
            -DDROP=${_d_DROP} -DADD=${_d_ADD}
            -P ${CMAKE_SOURCE_DIR}/cmake/derive_script.cmake
    DEPENDS ${_deps}
    COMMENT "Deriving ${output}"
    VERBATIM)
endfunction()
