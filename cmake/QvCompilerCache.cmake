# Compiler cache and source file names.
#
# ccache runs with the checkout as its base folder, so that it rewrites the
# checkout's absolute paths relative to the build folder before hashing: a clone
# in another folder reuses the cache. The settings travel with the launcher, whoever starts the build.
find_program(CCACHE_PROGRAM ccache)
find_program(QV_ENV_PROGRAM env)
if(CCACHE_PROGRAM AND QV_ENV_PROGRAM)
  set(_qv_ccache ${QV_ENV_PROGRAM} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_qv_ccache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_qv_ccache})
endif()

# Error payloads and trace lines name source files relative to the checkout,
# whatever the build folder. The compiler sees a source either by its absolute
# path (no ccache, or ccache disabled) or, rewritten by ccache, relative to the
# build folder: one prefix map for each. ccache keeps prefix maps out of its
# hash, so the absolute one costs no hits in another clone.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
file(RELATIVE_PATH _qv_checkout_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/$" "" _qv_checkout_from_build "${_qv_checkout_from_build}")
if(_qv_checkout_from_build)
  add_compile_options(-fmacro-prefix-map=${_qv_checkout_from_build}/=)
endif()
