# Build settings of test and development builds: every outside origin is the
# loopback fake server (dev/fake-server). Use with `cmake -C scripts/loopback-settings.cmake`.
set(VANTOREL_SITE_URL "http://127.0.0.1:47831" CACHE STRING "")
set(VANTOREL_API_URL_DEFAULT "http://127.0.0.1:47831" CACHE STRING "")
set(VANTOREL_GITHUB_API_URL "http://127.0.0.1:47831/github-api" CACHE STRING "")
set(VANTOREL_GITHUB_RAW_URL "http://127.0.0.1:47831/github-raw" CACHE STRING "")
set(VANTOREL_TOOL_ICON_BASE "http://127.0.0.1:47831/tool-icons" CACHE STRING "")
set(VANTOREL_UPDATE_ENDPOINT "https://127.0.0.1:47832/releases/latest/download/latest.json" CACHE STRING "")
