# Build settings of test and development builds: every outside origin is the
# loopback fake server (dev/fake-server). Use with `cmake -C scripts/loopback-settings.cmake`.
# VANTOREL_FAKE_PORT / VANTOREL_RELEASE_PORT in the environment move the servers (default 47831 / 47832);
# the values are forced, so configuring an existing build folder again moves every address with them.
if(DEFINED ENV{VANTOREL_FAKE_PORT})
  set(fake_port "$ENV{VANTOREL_FAKE_PORT}")
else()
  set(fake_port 47831)
endif()
if(DEFINED ENV{VANTOREL_RELEASE_PORT})
  set(release_port "$ENV{VANTOREL_RELEASE_PORT}")
else()
  set(release_port 47832)
endif()
set(VANTOREL_SITE_URL "http://127.0.0.1:${fake_port}" CACHE STRING "" FORCE)
set(VANTOREL_API_URL_DEFAULT "http://127.0.0.1:${fake_port}" CACHE STRING "" FORCE)
set(VANTOREL_GITHUB_API_URL "http://127.0.0.1:${fake_port}/github-api" CACHE STRING "" FORCE)
set(VANTOREL_GITHUB_RAW_URL "http://127.0.0.1:${fake_port}/github-raw" CACHE STRING "" FORCE)
# Empty: the site origin above, also in a folder whose cache still holds an older port.
set(VANTOREL_UPLOAD_ORIGIN "" CACHE STRING "" FORCE)
# A stalled GitHub reply is given up sooner than in a real build, so tests of it stay short.
set(VANTOREL_GITHUB_STALL_MS "10000" CACHE STRING "" FORCE)
# So is one that trickles in for longer than a skill needs; past the stall time, so that both show.
set(VANTOREL_GITHUB_DEADLINE_MS "15000" CACHE STRING "" FORCE)
# So is a transfer to or from the server that nothing moves.
set(VANTOREL_SERVER_STALL_MS "10000" CACHE STRING "" FORCE)
set(VANTOREL_TOOL_ICON_BASE "http://127.0.0.1:${fake_port}/tool-icons" CACHE STRING "" FORCE)
set(VANTOREL_UPDATE_ENDPOINT "https://127.0.0.1:${release_port}/releases/latest/download/latest.json" CACHE STRING "" FORCE)
