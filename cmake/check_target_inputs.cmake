# cmake -DNINJA=ninja -DBUILD_DIR=dir -DTARGET=name "-DFILES=a;b" -P check_target_inputs.cmake
cmake_minimum_required(VERSION 3.20)
# Fails unless every file of FILES is among what the build tool NINJA builds for
# TARGET in BUILD_DIR (its inputs, followed through every dependency). A
# relative BUILD_DIR is taken from the working folder.
get_filename_component(BUILD_DIR ${BUILD_DIR} ABSOLUTE)
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t inputs ${TARGET}
                OUTPUT_VARIABLE _inputs RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${NINJA} -t inputs ${TARGET} failed (${_result})")
endif()
string(REPLACE "\n" ";" _inputs "${_inputs}")
set(_missing)
foreach(_file ${FILES})
  file(RELATIVE_PATH _relative ${BUILD_DIR} ${_file})
  if(NOT _relative IN_LIST _inputs AND NOT _file IN_LIST _inputs)
    list(APPEND _missing ${_relative})
  endif()
endforeach()
if(_missing)
  message(FATAL_ERROR "building ${TARGET} alone does not build: ${_missing}")
endif()
