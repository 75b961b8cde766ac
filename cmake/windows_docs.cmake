# windows_docs.cmake - the documentation of the Windows program and its
# install rules. As on Linux, "appdocs/" (reference pages, vignettes, style
# files; not the written texts in "edits") goes into "docs" beside the
# program, with the search database "docs/kro5db.sqlite" that the program's
# documentation tool builds from it. The build machine runs kroplay.exe for
# that under wine (cmake/windows_docsdb.cmake), without a display, in a wine
# prefix of the build's own beside the build folder.
#
# Included by cmake/windows_gui.cmake once the program exists.

set(KRO_WIN_DOCS ${PROJECT_BINARY_DIR}/docs)
file(GLOB_RECURSE KRO_APPDOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/appdocs/*)
list(FILTER KRO_APPDOCS EXCLUDE REGEX "/appdocs/edits/")
add_custom_command(OUTPUT ${KRO_WIN_DOCS}/kro5db.sqlite
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${KRO_WIN_DOCS}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/appdocs ${KRO_WIN_DOCS}
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${KRO_WIN_DOCS}/edits
  COMMAND ${CMAKE_COMMAND} -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR} -DPROGRAM=$<TARGET_FILE:kroplay>
          -DDOCS=${KRO_WIN_DOCS} -DPREFIX=${PROJECT_BINARY_DIR}-wine/wineprefix-build
          -P ${CMAKE_CURRENT_LIST_DIR}/windows_docsdb.cmake
  DEPENDS kroplay ${KRO_APPDOCS} ${CMAKE_CURRENT_LIST_DIR}/windows_docsdb.cmake
  COMMENT "Documentation and its search database (kroplay.exe under wine)")
add_custom_target(kro_docs ALL DEPENDS ${KRO_WIN_DOCS}/kro5db.sqlite)

# The program with what it finds beside itself: `cmake --install build/win
# --prefix P` gives P/bin/kroplay.exe, P/bin/interfaces and P/bin/docs (the
# SDK's import library and headers go to P/lib and P/include).
install(TARGETS kroplay RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/interfaces DESTINATION bin)
install(DIRECTORY ${KRO_WIN_DOCS} DESTINATION bin)
