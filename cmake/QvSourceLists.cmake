# Source lists found by globbing below a folder of the checkout.

# OUT: the files below BASE that match the GLOBS (relative to BASE), except
# those below a folder of BASE named in EXCLUDE. Only the path below BASE is
# matched: a checkout below a folder named "tests" keeps all its files.
function(qv_glob_below out base)
  cmake_parse_arguments(PARSE_ARGV 2 _qv "" "" "GLOBS;EXCLUDE")
  list(TRANSFORM _qv_GLOBS PREPEND ${base}/)
  file(GLOB_RECURSE _found CONFIGURE_DEPENDS RELATIVE ${base} ${_qv_GLOBS})
  if(_qv_EXCLUDE)
    list(JOIN _qv_EXCLUDE "|" _names)
    list(FILTER _found EXCLUDE REGEX "(^|/)(${_names})/")
  endif()
  list(TRANSFORM _found PREPEND ${base}/)
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Every source below DIR except tests/, include/, the support base, the
# translator client and the further folders named after DIR.
function(qv_collect_sources out dir)
  qv_glob_below(_all ${dir} GLOBS *.cpp *.c EXCLUDE tests include support qvxlatorclient ${ARGN})
  set(${out} ${_all} PARENT_SCOPE)
endfunction()
