# windows_docsdb.cmake - builds the documentation's search database with the
# Windows program's documentation tool under wine (cmake -P):
#
#   cmake -DWINE=wine64 -DPROGRAM=kroplay.exe -DDOCS=folder -DPREFIX=wineprefix -P windows_docsdb.cmake
#
# The tool reads DOCS and writes DOCS/kro5db.sqlite. It runs without a
# display. The wine session's service processes, started with the first
# program of a new prefix, outlive it and keep its output open: the output
# goes to a file (DOCS.log, shown when the tool fails), never to a pipe the
# build would wait on.
foreach(var WINE PROGRAM DOCS PREFIX)
  if(NOT ${var})
    message(FATAL_ERROR "windows_docsdb: ${var} not given")
  endif()
endforeach()
file(MAKE_DIRECTORY ${PREFIX})
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
# Drive Z: is the whole file system in a wine prefix.
execute_process(COMMAND ${WINE} ${PROGRAM} --docs-tool db Z:${DOCS} Z:${DOCS}/kro5db.sqlite
  INPUT_FILE /dev/null OUTPUT_FILE ${DOCS}.log ERROR_FILE ${DOCS}.log RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${DOCS}/kro5db.sqlite)
  file(READ ${DOCS}.log said)
  message(FATAL_ERROR "windows_docsdb: the documentation tool ended with ${status}:\n${said}")
endif()
