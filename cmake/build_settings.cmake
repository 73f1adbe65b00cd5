# Outside origins are build settings, one per origin. Development and test builds point them
# at dev/fake-server on loopback (scripts/loopback-settings.cmake). Included by the top-level
# CMakeLists.txt, and by the small project of tests/build_settings.cmake.
set(VANTOREL_SITE_URL "https://vantorel.example" CACHE STRING "Maker's web site origin (no trailing slash)")
set(VANTOREL_API_URL_DEFAULT "${VANTOREL_SITE_URL}" CACHE STRING "Built-in catalog server address")
set(VANTOREL_GITHUB_API_URL "https://api.github.com" CACHE STRING "GitHub contents API origin")
set(VANTOREL_GITHUB_RAW_URL "https://raw.githubusercontent.com" CACHE STRING "GitHub raw file origin")
set(VANTOREL_GITHUB_STALL_MS "30000" CACHE STRING "Milliseconds a GitHub request may receive nothing before it is given up (test builds shorten it)")
set(VANTOREL_GITHUB_DEADLINE_MS "600000" CACHE STRING "Milliseconds one skill's GitHub fetch may take in all, however steadily it trickles in (test builds shorten it)")
set(VANTOREL_SERVER_STALL_MS "30000" CACHE STRING "Milliseconds a transfer of a skill's files to or from the server may move no byte before it is given up (test builds shorten it)")
set(VANTOREL_UPLOAD_ORIGIN "" CACHE STRING "Origin of the signed upload addresses the server hands out (empty: the site origin)")
set(VANTOREL_UPDATE_ENDPOINT "https://releases.vantorel.example/releases/latest/download/latest.json" CACHE STRING "Release manifest address")
set(VANTOREL_UPDATE_PUBKEY "" CACHE STRING "minisign public key (Base64) of release signatures")
set(VANTOREL_UPDATE_TEST_CA "" CACHE FILEPATH "Test builds only: a PEM certificate authority the updater trusts besides the system's")
if(VANTOREL_UPDATE_TEST_CA AND CMAKE_BUILD_TYPE STREQUAL "Release")
  message(FATAL_ERROR "VANTOREL_UPDATE_TEST_CA is for test builds; a release build trusts only the system's authorities")
endif()

# Left empty, the upload origin follows the site origin at every configure; a default taken
# into the cache would keep the first site's origin when the site moves.
if(VANTOREL_UPLOAD_ORIGIN STREQUAL "")
  set(VANTOREL_UPLOAD_ORIGIN "${VANTOREL_SITE_URL}")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/../src/build_config.h.in ${CMAKE_BINARY_DIR}/generated/build_config.h @ONLY)
