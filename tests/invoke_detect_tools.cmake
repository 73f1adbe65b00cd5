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

# "-" reads the arguments from standard input, past the 128 KiB limit of one argument.
string(REPEAT "x" 200000 padding)
file(WRITE "${WORK}/args.json" "{\"path\":\"${WORK}/home/.zed\",\"padding\":\"${padding}\"}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "HOME=${WORK}/home" "${INVOKE}" check_path_exists -
                INPUT_FILE "${WORK}/args.json" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "true\n")
  message(FATAL_ERROR "check_path_exists from standard input: exit ${rc}\n${out}${err}")
endif()
file(WRITE "${WORK}/bad.json" "{not json")
execute_process(COMMAND "${INVOKE}" check_path_exists - INPUT_FILE "${WORK}/bad.json" RESULT_VARIABLE rc
                OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "malformed standard input: exit ${rc}, expected 2")
endif()
file(REMOVE_RECURSE "${WORK}")
