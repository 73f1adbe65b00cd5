# Configures the build settings in one folder again and again, as a developer does, and checks
# the upload origin written into the generated header: left alone it follows the site origin,
# set by hand it stays.
# Usage: cmake -DROOT=<source folder> -DWORK=<scratch folder> -DGENERATOR=<generator> -P build_settings.cmake
file(REMOVE_RECURSE "${WORK}")
set(faults "")

function(expect_upload_origin what expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${env} ${CMAKE_COMMAND} -S "${ROOT}/tests/support/build_settings" -B "${WORK}"
            -G "${GENERATOR}" ${ARGN}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    set(faults "${faults}${what}: configure failed: ${err}\n" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS "${WORK}/generated/build_config.h" line REGEX "VANTOREL_UPLOAD_ORIGIN")
  if(NOT line STREQUAL "#define VANTOREL_UPLOAD_ORIGIN \"${expected}\"")
    set(faults "${faults}${what}: ${line}, expected ${expected}\n" PARENT_SCOPE)
  endif()
endfunction()

set(loopback -C "${ROOT}/scripts/loopback-settings.cmake")
set(env VANTOREL_FAKE_PORT=41101)
expect_upload_origin("loopback, first port" "http://127.0.0.1:41101" ${loopback})
set(env VANTOREL_FAKE_PORT=41102)
expect_upload_origin("loopback, the same folder with another port" "http://127.0.0.1:41102" ${loopback})

file(REMOVE_RECURSE "${WORK}")
set(env "")
expect_upload_origin("a site given" "https://a.example" -DVANTOREL_SITE_URL=https://a.example)
expect_upload_origin("the same folder with another site" "https://b.example" -DVANTOREL_SITE_URL=https://b.example)
expect_upload_origin("set by hand" "https://uploads.example" -DVANTOREL_UPLOAD_ORIGIN=https://uploads.example)
expect_upload_origin("set by hand, then another site" "https://uploads.example" -DVANTOREL_SITE_URL=https://c.example)

file(REMOVE_RECURSE "${WORK}")
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
