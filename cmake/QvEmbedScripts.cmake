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
