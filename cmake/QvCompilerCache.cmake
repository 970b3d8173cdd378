# Compiler cache and source file names.
#
# scripts/build gives ccache the checkout as its base folder at run time
# (CCACHE_BASEDIR), so that it rewrites the checkout's absolute paths relative
# to the build folder before hashing: a clone in another folder reuses the
# cache, and no path of the checkout stands in the launcher.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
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
