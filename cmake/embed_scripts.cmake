# cmake -DOUTPUT=file.cpp -DSYMBOL=name -DFILES=a.lua;b.lua -P embed_scripts.cmake
# Writes the files as NUL-terminated byte arrays, in the given order.
set(_body "")
set(_table "")
set(_index 0)
foreach(_file ${FILES})
  get_filename_component(_name ${_file} NAME)
  file(READ ${_file} _hex HEX)
  string(LENGTH "${_hex}" _hexlen)
  math(EXPR _size "${_hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(APPEND _body "const unsigned char kScript${_index}[] = {\n${_bytes}0x00};\n\n")
  string(APPEND _table "    {\"${_name}\", reinterpret_cast<const char*>(kScript${_index}), ${_size}},\n")
  math(EXPR _index "${_index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated at build time from the translator scripts; do not edit.
#include \"support/xlator/luaHost.h\"

namespace {
${_body}} // namespace

extern const qvxlatorlua_EmbeddedScript ${SYMBOL}[] = {
${_table}};
extern const size_t ${SYMBOL}_count = ${_index};
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
