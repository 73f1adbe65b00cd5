# Runs the built vantorel-invoke against an empty home folder.
# Usage: cmake -DINVOKE=<binary> -DWORK=<scratch folder> -P invoke_detect_tools.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home/.zed")

function(invoke expected_rc)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "HOME=${WORK}/home" "${INVOKE}" ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "vantorel-invoke ${ARGN}: exit ${rc}, expected ${expected_rc}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

invoke(0 detect_tools)
string(JSON records LENGTH "${out}")
string(JSON first GET "${out}" 0 id)
string(JSON installed GET "${out}" 0 installed)
if(NOT records EQUAL 16 OR NOT first STREQUAL "zed" OR NOT installed STREQUAL "ON")
  message(FATAL_ERROR "unexpected detect_tools answer: ${out}")
endif()

invoke(1 Detect_tools)
if(NOT err STREQUAL "Command Detect_tools not found\n")
  message(FATAL_ERROR "unexpected error text: ${err}")
endif()

invoke(2 detect_tools "{not json")
file(REMOVE_RECURSE "${WORK}")
