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

# The plug-in's translator scripts, embedded into TARGET as SYMBOL in preload
# order: the device library's scripts, and the plug-in's term and attribute
# tables derived from the device's (no configuration-list terms, the plug-in's
# terms added; the attribute tables under the plug-in's table names). Every
# library that registers "mxlator_Tarvex" embeds its own copy.
function(qv_embed_plugin_translator_scripts target symbol)
  set(_device_scripts ${CMAKE_SOURCE_DIR}/qvk47api/xlator/scripts)
  set(_plugin_scripts ${CMAKE_SOURCE_DIR}/tarvexk47/xlator/scripts)
  set(_derived ${CMAKE_CURRENT_BINARY_DIR}/xlator)
  foreach(_lang eng jpn fra deu)
    qv_derive_script(${_device_scripts}/commonTerms_${_lang}.lua ${_derived}/commonTerms_${_lang}.lua
      DROP atat_kUsageType ADD ${_plugin_scripts}/commonTerms_${_lang}.add)
  endforeach()
  foreach(_lang eng jpn)
    qv_derive_script(${_device_scripts}/Tarvex_attributes_${_lang}.lua
      ${_derived}/Tarvex_attributes_${_lang}.lua
      RENAME_FROM qvK47API_attributes_ RENAME_TO TarvexK47_attributes_)
  endforeach()
  qv_embed_scripts(${target} ${symbol}
    ${_device_scripts}/json.lua
    ${QV_CJSON_UTIL_LUA}
    ${_derived}/commonTerms_eng.lua
    ${_derived}/commonTerms_jpn.lua
    ${_derived}/commonTerms_fra.lua
    ${_derived}/commonTerms_deu.lua
    ${_device_scripts}/qvmxl_defaultAttrTable.lua
    ${_device_scripts}/mxlator.lua
    ${_device_scripts}/qvmxl_utilities.lua
    ${_derived}/Tarvex_attributes_eng.lua
    ${_derived}/Tarvex_attributes_jpn.lua
    ${_device_scripts}/qvxlatorlua.lua)
endfunction()
