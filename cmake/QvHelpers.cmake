# Shared build helpers.
#
# Each deliverable is built from object libraries so that the test binaries can
# link the very same objects and reach the internal (hidden) C++ classes.

set(QV_SUPPORT_DIR ${CMAKE_SOURCE_DIR}/qvk47api/support)
include(${CMAKE_CURRENT_LIST_DIR}/QvEmbedScripts.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QvSourceLists.cmake)
# Every platform stand-in library is built into this folder; the test binaries
# run with it on the library path. Stand-ins add their target to the global
# property QV_PLATFORM_TARGETS so that the tests are built after them.
set(QV_PLATFORM_LIB_DIR ${CMAKE_BINARY_DIR}/platform/lib)
# Binaries and libraries of the build tree find the stand-ins there (linked or
# loaded by name) without LD_LIBRARY_PATH.
set(CMAKE_BUILD_RPATH ${QV_PLATFORM_LIB_DIR})
# Compiled into every test binary: the run-time lookup of the test folders,
# the log of the processes of a test run (helpers/ProcessLog.cpp), and the
# sanitizer's locks taken around a fork (tests fork while threads run).
set(QV_TEST_HELPERS_DIR ${CMAKE_SOURCE_DIR}/qvk47api/tests)
set(QV_TEST_SHARED_SRC ${CMAKE_SOURCE_DIR}/qvk47api/tests/helpers/TestPaths.cpp
                       ${CMAKE_SOURCE_DIR}/qvk47api/tests/helpers/ProcessLog.cpp
                       ${CMAKE_SOURCE_DIR}/qvk47api/tests/helpers/SanitizerForkGuard.cpp)
# Compiled into every GoogleTest binary: the file naming the test that runs
# (scripts/run-tests names the test an entry killed at its limit was in), and
# the watch over a running test whose threads all sleep for good
# (helpers/HangWatch.cpp).
set(QV_TEST_LISTENER_SRC ${CMAKE_SOURCE_DIR}/qvk47api/tests/helpers/RunningTest.cpp
                         ${CMAKE_SOURCE_DIR}/qvk47api/tests/helpers/HangWatch.cpp)

# The support base is one source set compiled into every library separately:
# each library keeps its own copy of its global state and its own component name.
function(qv_add_support target component)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${QV_SUPPORT_DIR}/*.cpp ${QV_SUPPORT_DIR}/*.c)
  add_library(${target} OBJECT ${_src})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/qvk47api ${CMAKE_SOURCE_DIR}/qvk47api/include)
  target_compile_definitions(${target} PUBLIC QV_COMPONENT_NAME="${component}")
  qv_support_link(${target})
  qv_batch_target_sources(${target})
endfunction()

# The library object libraries compile their sources in batches, as the test
# binaries do: each batch parses the shared headers (Boost, the standard
# library) once and emits their inline code once. A batch includes its sources
# by their path below the checkout, which only batches have on their include
# path (after every other folder), so that neither its text nor its line
# markers hold the checkout's path (ccache), and __FILE__ still names the
# source itself.
option(QV_BATCH_SOURCES "Compile the library sources of an object library in batches" ON)
set(QV_SOURCE_BATCH_SIZE 12 CACHE STRING "Library sources per batch")
# Each batched source after the first of its batch is also checked on its own
# (qv_check_sources_alone below).
option(QV_CHECK_SOURCES_ALONE "Check each batched source on its own (syntax only)" OFF)
# The interpreter the packages of scripts/packages.txt are installed for, where
# the caller names none: a version manager's shim found first on the path
# takes half a second to start, and a configure starts a script a dozen times.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# A source of a batch may use a header an earlier source of the batch included,
# or a name an earlier one declared, and still compile: each SOURCE (absolute
# paths) of TARGET that follows another in its batch is also checked on its
# own, syntax only, with the target's definitions and include folders, when
# QV_CHECK_SOURCES_ALONE is on (scripts/build turns it on for the sanitizer
# flavour, which CI builds), so that a missing include fails the build. The
# checks are the target qv_sources_alone, outside "all": scripts/build builds
# both, scripts/run-tests runs the checks beside the tests, where they take
# the time the tests leave. They wait for each target itself: the headers it
# generates are there then.
# A test source's check parses GoogleTest's header, more than half its cost,
# from a header clang precompiled once (scripts/check-alone says which sources
# load it): built without the flavour's definitions and options, as the check
# is, and with the templates it instantiates, which each check would otherwise
# instantiate again.
set(QV_ALONE_PCH "")
function(qv_alone_pch)
  if(NOT QV_CHECK_SOURCES_ALONE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT TARGET GTest::gtest)
    return()
  endif()
  get_target_property(_incs GTest::gtest INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT _incs)
    set(_incs "")
  endif()
  find_file(QV_GTEST_HEADER gtest/gtest.h HINTS ${_incs})
  if(NOT QV_GTEST_HEADER)
    return()
  endif()
  set(_pch ${CMAKE_BINARY_DIR}/alone-check/gtest.pch)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/alone-check)
  add_custom_command(OUTPUT ${_pch}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-alone --make-pch ${_pch}
            ${CMAKE_CXX_COMPILER} -std=c++${CMAKE_CXX_STANDARD}
            "$<$<BOOL:${_incs}>:-I$<JOIN:${_incs},;-I>>"
            -x c++-header ${QV_GTEST_HEADER} -fpch-instantiate-templates -Xclang -fno-pch-timestamp
            -MD -MF ${_pch}.d -MT ${_pch} -o -
    # A compiler of another version refuses the header: made anew after an upgrade.
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/check-alone ${CMAKE_CXX_COMPILER}
    DEPFILE ${_pch}.d
    COMMENT "Precompiling GoogleTest's header for the checks of sources on their own"
    COMMAND_EXPAND_LISTS VERBATIM)
  # The rule is written only for an output some target of this folder needs.
  add_custom_target(qv_alone_pch DEPENDS ${_pch})
  set(QV_ALONE_PCH ${_pch} PARENT_SCOPE)
endfunction()

# The checks that passed, by a hash of their inputs: scripts/run-tests writes
# the list anew after the checks pass; committed, it spares every clone the
# checks its commit's sources passed.
set(QV_CHECKS_PASSED ${CMAKE_SOURCE_DIR}/cmake/sources-alone-passed.txt)
function(qv_check_sources_alone target stamp_dir)
  if(NOT QV_CHECK_SOURCES_ALONE OR NOT ARGN)
    return()
  endif()
  set(_defs "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(_incs "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(_stamps "")
  foreach(_src ${ARGN})
    file(RELATIVE_PATH _top ${CMAKE_SOURCE_DIR} ${_src})
    string(MAKE_C_IDENTIFIER ${_top} _stamp)
    set(_stamp ${stamp_dir}/alone/${_stamp}.checked)
    # A check whose inputs passed before only preprocesses (scripts/check-alone).
    add_custom_command(OUTPUT ${_stamp}
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-alone --pch=${QV_ALONE_PCH} --passed=${QV_CHECKS_PASSED}
              --record=${_stamp}.key --compiler=${CMAKE_CXX_COMPILER_ID}-${CMAKE_CXX_COMPILER_VERSION} ${_src}
              ${CMAKE_CXX_COMPILER_LAUNCHER} ${CMAKE_CXX_COMPILER} -std=c++${CMAKE_CXX_STANDARD}
              "$<$<BOOL:${_defs}>:-D$<JOIN:${_defs},;-D>>"
              "$<$<BOOL:${_incs}>:-I$<JOIN:${_incs},;-I>>" -idirafter${CMAKE_SOURCE_DIR}
              -fsyntax-only -MD -MF ${_stamp}.d -MT ${_stamp} ${_src}
      COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
      DEPENDS ${CMAKE_SOURCE_DIR}/scripts/check-alone ${QV_ALONE_PCH}
      DEPFILE ${_stamp}.d
      COMMENT "Checking ${_top} on its own"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND _stamps ${_stamp})
  endforeach()
  add_custom_target(${target}_sources_alone DEPENDS ${_stamps})
  add_dependencies(${target}_sources_alone ${target})
  if(NOT TARGET qv_sources_alone)
    add_custom_target(qv_sources_alone)
  endif()
  add_dependencies(qv_sources_alone ${target}_sources_alone)
endfunction()

# Replaces the C++ sources of TARGET below the checkout by batches of at most
# QV_SOURCE_BATCH_SIZE, planned by scripts/plan-batches so that no source of a
# batch uses a name another declares file-local; a source with a
# using-directive stays alone. Stay on their own too: the sources listed after
# ALONE (relative to the target's folder), sources with compile options or
# definitions of their own, and generated sources. A macro a source defines is
# undefined after it. The plan is made at configure time; after an edit of a
# batched source or a header the build checks it again before it compiles a
# batch, and names the sources that may no longer share one and how to plan
# anew (scripts/build --configure).
file(GLOB_RECURSE QV_LIBRARY_HEADERS
  ${CMAKE_SOURCE_DIR}/qvk47api/*.h ${CMAKE_SOURCE_DIR}/tarvexk47/*.h
  ${CMAKE_SOURCE_DIR}/tarvexk47_aux/*.h ${CMAKE_SOURCE_DIR}/platform/*.h)
function(qv_batch_target_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 _qv "" "" "ALONE")
  if(NOT QV_BATCH_SOURCES)
    return()
  endif()
  get_target_property(_dir ${target} SOURCE_DIR)
  get_target_property(_all ${target} SOURCES)
  set(_kept "")
  set(_batched "")
  foreach(_src ${_all})
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${_dir})
    file(RELATIVE_PATH _rel ${_dir} ${_abs})
    file(RELATIVE_PATH _top ${CMAKE_SOURCE_DIR} ${_abs})
    file(RELATIVE_PATH _built ${CMAKE_BINARY_DIR} ${_abs})
    set(_own "")
    foreach(_p COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED)
      get_property(_v SOURCE ${_abs} TARGET_DIRECTORY ${target} PROPERTY ${_p})
      if(_v)
        set(_own ON)
      endif()
    endforeach()
    if(NOT _abs MATCHES "\\.cpp$" OR _top MATCHES "^\\.\\./" OR NOT _built MATCHES "^\\.\\./"
       OR _own OR _rel IN_LIST _qv_ALONE)
      list(APPEND _kept ${_src})
    else()
      list(APPEND _batched ${_top})
    endif()
  endforeach()
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/plan-batches
            ${QV_SOURCE_BATCH_SIZE} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/batch-plan-headers.json
            ${_batched}
    OUTPUT_VARIABLE _plan RESULT_VARIABLE _result ERROR_VARIABLE _error)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "batches of ${target}: ${_error}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/plan-batches)
  set(_batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  file(CONFIGURE OUTPUT ${_batch_dir}/plan.txt CONTENT "${_plan}" @ONLY)
  string(REPLACE "\n" ";" _plan "${_plan}")
  set(_batch_sources "")
  set(_batch 0)
  set(_alone "")
  foreach(_line IN LISTS _plan)
    if(_line STREQUAL "")
      continue()
    endif()
    string(REPLACE " " ";" _line "${_line}")
    list(LENGTH _line _n)
    if(_n EQUAL 1)
      list(APPEND _kept ${CMAKE_SOURCE_DIR}/${_line})
      continue()
    endif()
    string(CONCAT _content "// Planned at configure time: where its sources clash, plan anew with\n"
                           "// scripts/build --configure FLAVOUR (README, Building).\n")
    foreach(_top ${_line})
      string(APPEND _content "#include \"${_top}\"\n")
      # The source's own macros end with it, as at the end of its own
      # translation unit.
      file(STRINGS ${CMAKE_SOURCE_DIR}/${_top} _defines
           REGEX "^[ \t]*#[ \t]*define[ \t]+[A-Za-z_][A-Za-z0-9_]*")
      foreach(_d ${_defines})
        string(REGEX MATCH "define[ \t]+([A-Za-z_][A-Za-z0-9_]*)" _m "${_d}")
        string(APPEND _content "#undef ${CMAKE_MATCH_1}\n")
      endforeach()
    endforeach()
    # Rewritten only when it changes: an unchanged batch is not recompiled.
    file(CONFIGURE OUTPUT ${_batch_dir}/batch${_batch}.cpp CONTENT "${_content}" @ONLY)
    list(APPEND _batch_sources ${_batch_dir}/batch${_batch}.cpp)
    math(EXPR _batch "${_batch} + 1")
    # The first source of a batch compiles as on its own; the support base's
    # sources, batched in every library, are checked once.
    if(QV_CHECK_SOURCES_ALONE)
      list(SUBLIST _line 1 -1 _after_first)
      get_property(_checked GLOBAL PROPERTY QV_SOURCES_CHECKED_ALONE)
      foreach(_top ${_after_first})
        if(NOT _top IN_LIST _checked)
          set_property(GLOBAL APPEND PROPERTY QV_SOURCES_CHECKED_ALONE ${_top})
          list(APPEND _alone ${CMAKE_SOURCE_DIR}/${_top})
        endif()
      endforeach()
    endif()
  endforeach()
  qv_check_sources_alone(${target} ${_batch_dir} ${_alone})
  # A class of one source holding a type of that source's anonymous namespace
  # is no header's business here: the batch includes whole sources.
  set_source_files_properties(${_batch_sources} PROPERTIES
    COMPILE_OPTIONS "-idirafter${CMAKE_SOURCE_DIR};$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  set_property(TARGET ${target} PROPERTY SOURCES ${_kept} ${_batch_sources})
  # An edit may give a source a file-local name another source of its batch
  # uses: the plan is checked again before the target compiles. A target of
  # its own, so that the check waits for nothing the target links.
  set(_batched_paths "")
  foreach(_top ${_batched})
    list(APPEND _batched_paths ${CMAKE_SOURCE_DIR}/${_top})
  endforeach()
  add_custom_command(OUTPUT ${_batch_dir}/plan.checked
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/plan-batches --check
            ${_batch_dir}/plan.txt ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/batch-plan-headers.json
            ${_batch_dir}/plan.checked
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/plan-batches ${_batch_dir}/plan.txt ${_batched_paths}
            ${QV_LIBRARY_HEADERS}
    COMMENT "Checking the batch plan of ${target}"
    VERBATIM)
  add_custom_target(${target}_batch_plan DEPENDS ${_batch_dir}/plan.checked)
  add_dependencies(${target} ${target}_batch_plan)
endfunction()

# The translator client of the driver plug-in: like the support base, one
# source set compiled into each library that uses it (libtarvexk47 and
# libtarvexk47_aux), on top of that library's support base SUPPORT.
set(QV_XLATOR_CLIENT_DIR ${CMAKE_SOURCE_DIR}/tarvexk47/qvxlatorclient)
function(qv_add_xlator_client target support)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${QV_XLATOR_CLIENT_DIR}/*.cpp)
  add_library(${target} OBJECT ${_src})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/tarvexk47
    ${CMAKE_SOURCE_DIR}/platform/qvxlator/include)
  target_link_libraries(${target} PUBLIC ${support})
  qv_batch_target_sources(${target})
endfunction()

# The plug-in's semaphore and the sites of its platform failures, compiled
# into the auxiliary library as well (its failures then name that library),
# on top of that library's translator client CLIENT (which brings the include
# root of the plug-in's sources).
function(qv_add_platform_sync target client)
  add_library(${target} OBJECT
    ${CMAKE_SOURCE_DIR}/tarvexk47/qvslid/platform/Semaphore.cpp
    ${CMAKE_SOURCE_DIR}/tarvexk47/qvslid/platform/PlatformSites.cpp)
  target_link_libraries(${target} PUBLIC ${client})
endfunction()

# Export only the symbols matching the given glob patterns.
function(qv_export_only target)
  set(_map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  set(_globals "")
  foreach(p ${ARGN})
    string(APPEND _globals "    ${p};\n")
  endforeach()
  # Rewritten only when it changes: a new configure relinks nothing.
  file(CONFIGURE OUTPUT ${_map} CONTENT "{\n  global:\n${_globals}  local: *;\n};\n" @ONLY)
  target_link_options(${target} PRIVATE -Wl,--version-script=${_map})
  if(NOT QV_SANITIZER_RUNTIME_IN_PROGRAM)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_map})
endfunction()

# Test code is compiled without optimisation in every flavour: the library
# objects the tests link keep the flavour's flags, and optimising GoogleTest's
# expansions takes four times as long as compiling them while the tests run
# about as fast. TARGET: all its sources, or only the SOURCES given.
function(qv_test_code_unoptimised target)
  if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    return()
  endif()
  if(ARGN)
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -O0)
  else()
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# Test code of the sanitizer flavour (TARGET's own sources): without the
# coverage counters and tables the libraries carry for the fuzz targets.
# Nothing reads a test's, they took two fifths of a test source's compile, and
# the loader relocates their tables at each of the many processes the tests
# start. And at -O0 where the flavour's libraries are optimised (scripts/build):
# -O1 more than doubles the tests' compile, and they spend their time in the
# libraries.
function(qv_sanitizer_test_code target)
  if(NOT QV_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  target_compile_options(${target} PRIVATE -fno-sanitize-coverage=inline-8bit-counters,pc-table -O0)
endfunction()

# What every test binary links.
set(QV_TEST_LIBS GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)

# The CTest entry NAME that runs a test binary: the command ARGN, which
# reports in brief and writes its XML report into QV_TEST_REPORT_DIR as
# NAME.xml (scripts/run-tests lists the tests that skipped from there).
set(QV_TEST_REPORT_DIR ${CMAKE_BINARY_DIR}/test-reports)
function(qv_add_gtest_entry name)
  add_test(NAME ${name}
    COMMAND ${ARGN} --gtest_brief=1 --gtest_output=xml:${QV_TEST_REPORT_DIR}/${name}.xml)
endfunction()

# qv_test_cost(NAME RELEASE SANITIZERS): the COST of the entry NAME, the
# seconds it takes in this flavour (RELEASE; SANITIZERS, measured under
# AddressSanitizer, in either sanitizer flavour): the mean of two full test
# phases with three jobs on a loaded machine. CTest starts the costliest entries first (when it has no
# times of its own from an earlier run), so that the last minutes of a phase
# on few cores do not leave a core idle behind one long entry.
function(qv_test_cost name release sanitizers)
  if(QV_SANITIZE OR QV_TSAN)
    set_tests_properties(${name} PROPERTIES COST ${sanitizers})
  else()
    set_tests_properties(${name} PROPERTIES COST ${release})
  endif()
endfunction()

# The sanitizer runtime's options of the flavour, for every test of a directory
# that adds a test binary (joined to the environment each test sets, at the end
# of the directory). ThreadSanitizer: a report ends the test at once, and an
# allocation that cannot be served returns null as the C allocator's does
# (tests ask for impossible sizes on purpose).
set(QV_SANITIZER_TEST_ENVIRONMENT "")
if(QV_TSAN)
  set(QV_SANITIZER_TEST_ENVIRONMENT
      "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1")
endif()
# The time-out of a whole test binary's entry, which only catches what the
# tests' own bounds do not: on a saturated machine an entry takes about twice
# its COST (the Release Tarvex tests took 473 s against their 240), so each
# flavour allows twice that and more. Under ThreadSanitizer (GCC at -O0) the
# tests run many times slower, and the README's two jobs on a loaded machine
# need 2400 s; under AddressSanitizer the Tarvex tests' COST is 1030 s.
set(QV_TEST_BINARY_TIMEOUT 1200)
if(QV_TSAN OR QV_SANITIZE)
  set(QV_TEST_BINARY_TIMEOUT 2400)
endif()
function(qv_apply_sanitizer_test_environment)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  if(_tests)
    set_property(TEST ${_tests} APPEND PROPERTY ENVIRONMENT "${QV_SANITIZER_TEST_ENVIRONMENT}")
  endif()
endfunction()

option(QV_BATCH_TESTS "Compile the test sources of a binary in batches" ON)
set(QV_TEST_BATCH_SIZE 16 CACHE STRING "Test sources per batch")

# What GoogleTest prints when its filter selected no test, which passes: an
# entry that selects its tests by name fails on it (FAIL_REGULAR_EXPRESSION),
# so that a renamed test does not silently stop running.
set(QV_NO_TEST_RAN "\\] 0 tests from 0 test suites ran")

# The machine-wide session state (lock files, shared files, the group
# setting) of each test run lies in the build tree, one folder per entry, so
# that runs in parallel do not share a session table and no test touches the
# machine's: OUT is set to the relocation answers that put it there, after the
# other ANSWERS given ("key=/some/dir").
function(qv_tarvex_state_env out entry)
  set(_root ${CMAKE_CURRENT_BINARY_DIR}/shared-state/${entry})
  # Made here open to others, as "/var/lib" and "/etc" are, so that tests
  # can hand the state to a group and let another user in.
  file(MAKE_DIRECTORY ${_root}/var ${_root}/etc)
  set(_answers ${ARGN} sharedstatedir=${_root}/var sysconfdir=${_root}/etc)
  list(JOIN _answers "\\;" _answers)
  set(${out} "QVRELOCATIONS_ANSWERS=${_answers}" PARENT_SCOPE)
endfunction()

# One test binary per library: every *.cpp in DIR, linked with the libraries
# that follow. Sources listed after ALONE (relative to DIR) are compiled on
# their own: their file-local names clash with those of another test source.
# Sources listed after FIRST (relative to DIR, in that order) are compiled on
# their own and linked before all others: their tests run first where the
# order is not shuffled (a fault of a basic lock then fails its own quick
# tests, not a slow test that uses it after minutes of others).
function(qv_add_test_binary name dir)
  cmake_parse_arguments(PARSE_ARGV 2 _qv "" "" "ALONE;FIRST")
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _tests)
    return()
  endif()
  set(_first "")
  foreach(_rel ${_qv_FIRST})
    if(NOT EXISTS ${dir}/${_rel})
      message(FATAL_ERROR "${name}: no test source ${_rel} to run first")
    endif()
    list(APPEND _first ${dir}/${_rel})
  endforeach()
  # Test folders are found at run time (helpers/TestPaths.h): no absolute path
  # of the checkout or build folder may reach a compile command (ccache).
  # Test sources are compiled in batches: each batch parses GoogleTest and the
  # shared headers once and emits their inline code once. A batch includes its
  # sources by their path below DIR (found through the include path), so that
  # neither its text nor its line markers hold the checkout's path (ccache).
  set(_sources ${QV_TEST_SHARED_SRC} ${QV_TEST_LISTENER_SRC} ${_first})
  set(_batched "")
  foreach(_src ${_tests})
    file(RELATIVE_PATH _rel ${dir} ${_src})
    if(_src IN_LIST QV_TEST_SHARED_SRC OR _src IN_LIST QV_TEST_LISTENER_SRC OR
       _src IN_LIST _first)
      continue()
    elseif(QV_BATCH_TESTS AND NOT _rel IN_LIST _qv_ALONE)
      list(APPEND _batched ${_rel})
    else()
      list(APPEND _sources ${_src})
    endif()
  endforeach()
  set(_batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches)
  set(_batch_sources "")
  set(_content "")
  set(_count 0)
  set(_batch 0)
  set(_alone "")
  list(LENGTH _batched _left)
  foreach(_rel ${_batched})
    if(_count GREATER 0)
      list(APPEND _alone ${dir}/${_rel})
    endif()
    string(APPEND _content "#include \"${_rel}\"\n")
    math(EXPR _count "${_count} + 1")
    math(EXPR _left "${_left} - 1")
    if(_count EQUAL QV_TEST_BATCH_SIZE OR _left EQUAL 0)
      # Rewritten only when it changes: an unchanged batch is not recompiled.
      file(CONFIGURE OUTPUT ${_batch_dir}/batch${_batch}.cpp CONTENT "${_content}" @ONLY)
      list(APPEND _batch_sources ${_batch_dir}/batch${_batch}.cpp)
      set(_content "")
      set(_count 0)
      math(EXPR _batch "${_batch} + 1")
    endif()
  endforeach()
  # A fixture in a source's anonymous namespace is no header's business here:
  # the batch includes whole sources.
  set_source_files_properties(${_batch_sources} PROPERTIES
    COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  add_executable(${name} ${_sources} ${_batch_sources})
  qv_test_code_unoptimised(${name})
  qv_sanitizer_test_code(${name})
  target_link_libraries(${name} PRIVATE ${_qv_UNPARSED_ARGUMENTS} ${QV_TEST_LIBS})
  target_include_directories(${name} PRIVATE ${dir} ${QV_TEST_HELPERS_DIR})
  get_property(_stand_ins GLOBAL PROPERTY QV_PLATFORM_TARGETS)
  if(_stand_ins)
    add_dependencies(${name} ${_stand_ins})
  endif()
  qv_check_sources_alone(${name} ${_batch_dir} ${_alone})
  qv_add_gtest_entry(${name} ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${QV_TEST_BINARY_TIMEOUT}
    ENVIRONMENT "LD_LIBRARY_PATH=${QV_PLATFORM_LIB_DIR}")
  get_property(_deferred DIRECTORY PROPERTY QV_SANITIZER_ENVIRONMENT_DEFERRED)
  if(QV_SANITIZER_TEST_ENVIRONMENT AND NOT _deferred)
    set_property(DIRECTORY PROPERTY QV_SANITIZER_ENVIRONMENT_DEFERRED ON)
    cmake_language(DEFER CALL qv_apply_sanitizer_test_environment)
  endif()
endfunction()

# qv_split_test_entry(ENTRY PART FILTER RELEASE SANITIZERS ...): the tests of
# a test binary's entry ENTRY that a GoogleTest FILTER selects run in an entry
# of their own, ENTRY_PART, of cost RELEASE or SANITIZERS (qv_test_cost), and
# ENTRY runs the rest. CTest then runs the parts side by side, each far
# inside its time limit, and a part killed there does not take the others'
# tests with it. Call it after ENTRY's properties are set: each part takes
# them, and a state folder of its own (qv_tarvex_state_env) where ENTRY has
# one, so that parts running side by side share no session table. A part
# whose filter selects no test fails, so that a renamed test is not lost.
function(qv_split_test_entry entry)
  get_test_property(${entry} ENVIRONMENT _env)
  get_test_property(${entry} TIMEOUT _timeout)
  get_test_property(${entry} FIXTURES_SETUP _fixtures)
  set(_rest "")
  set(_args ${ARGN})
  while(_args)
    list(POP_FRONT _args _part _filter _release _sanitizers)
    set(_name ${entry}_${_part})
    string(APPEND _rest ":${_filter}")
    set(_part_env "${_env}")
    if(_env MATCHES "/shared-state/([^/;]+)/var")
      set(_state ${CMAKE_MATCH_1})
      string(REPLACE "/shared-state/${_state}/" "/shared-state/${_state}-${_part}/" _part_env "${_env}")
      file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/shared-state/${_state}-${_part}/var
                          ${CMAKE_CURRENT_BINARY_DIR}/shared-state/${_state}-${_part}/etc)
    endif()
    qv_add_gtest_entry(${_name} ${entry} --gtest_filter=${_filter})
    set_tests_properties(${_name} PROPERTIES TIMEOUT ${_timeout}
      FAIL_REGULAR_EXPRESSION "${QV_NO_TEST_RAN}" ENVIRONMENT "${_part_env}")
    if(_fixtures)
      set_tests_properties(${_name} PROPERTIES FIXTURES_SETUP "${_fixtures}")
    endif()
    qv_test_cost(${_name} ${_release} ${_sanitizers})
  endwhile()
  # GoogleTest reads the filter from its environment where the command line
  # gives none.
  string(SUBSTRING "${_rest}" 1 -1 _rest)
  set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${_rest}")
endfunction()

# Lua 5.1 with LuaFileSystem and lua-cjson run the error-translator scripts.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_LUA REQUIRED IMPORTED_TARGET lua5.1 lua5.1-filesystem lua5.1-cjson)

# Libraries every copy of the support base links.
function(qv_support_link target)
  target_link_libraries(${target} PUBLIC Threads::Threads ${CMAKE_DL_LIBS} PkgConfig::QV_LUA)
endfunction()

# A test that fails when the library exports a defined symbol outside REGEX.
function(qv_check_exports target regex)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  add_test(NAME ${target}_exports
    COMMAND sh -c "nm -D --defined-only \"$1\" | awk '$2 ~ /^[TDBRVWiu]$/ {print $3}' | grep -v -E \"$2\" | sed 's/^/unexpected export: /' | { ! grep . ; }"
            check $<TARGET_FILE:${target}> "${regex}")
endfunction()

# A test that fails unless the defined dynamic symbols of TARGET are exactly
# the names in LIST_FILE (one a line; blank lines and lines starting with '#'
# ignored).
function(qv_check_export_list target list_file)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  add_test(NAME ${target}_export_list
    COMMAND sh -c "nm -D --defined-only \"$1\" | awk '$2 ~ /^[TDBRVWiu]$/ {print $3}' | sort > \"$3\" && grep -v -e '^#' -e '^$' \"$2\" | sort | diff -u --label listed --label exported - \"$3\""
            check $<TARGET_FILE:${target}> ${list_file} ${CMAKE_CURRENT_BINARY_DIR}/${target}.exported)
endfunction()
