# windows_sqlite.cmake - SQLite for the Windows build (build/win): Debian has
# no mingw build of it, so its Debian source (fetched by
# scripts/fetch-windows-sources into build/win/deps/src) is turned into the single-file form on the host (the
# source's own configure and "make sqlite3.c", which needs tclsh) and that
# file is compiled static with the cross compiler. The documentation
# database (src/reference/docdb.cpp) links it, as on Linux.
#
# Included at the end of cmake/windows_gui.cmake (the rooms and the program exist).

file(GLOB KRO_SQLITE_SOURCE LIST_DIRECTORIES true ${KRO_WIN_DEPS_SOURCES}/sqlite3-*)
list(FILTER KRO_SQLITE_SOURCE EXCLUDE REGEX "\\.(gz|xz|dsc)$")
if(NOT KRO_SQLITE_SOURCE)
  message(FATAL_ERROR "build/win needs the Debian source of sqlite3 in ${KRO_WIN_DEPS_SOURCES}: "
                      "run bash scripts/fetch-windows-sources ${PROJECT_BINARY_DIR}")
endif()
list(GET KRO_SQLITE_SOURCE 0 KRO_SQLITE_SOURCE)

set(KRO_WIN_SQLITE ${KRO_WIN_DEPS}/sqlite)
ExternalProject_Add(kro_sqlite_amalgamation
  SOURCE_DIR ${KRO_SQLITE_SOURCE}
  BINARY_DIR ${KRO_WIN_DEPS}/build/sqlite
  CONFIGURE_COMMAND env -u CC -u CFLAGS <SOURCE_DIR>/configure --disable-tcl --disable-readline
  BUILD_COMMAND make sqlite3.c
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${KRO_WIN_SQLITE}
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/sqlite3.c <BINARY_DIR>/sqlite3.h ${KRO_WIN_SQLITE}
  BUILD_BYPRODUCTS ${KRO_WIN_SQLITE}/sqlite3.c ${KRO_WIN_SQLITE}/sqlite3.h)

add_library(kro_win_sqlite STATIC ${KRO_WIN_SQLITE}/sqlite3.c)
set_source_files_properties(${KRO_WIN_SQLITE}/sqlite3.c PROPERTIES GENERATED TRUE)
add_dependencies(kro_win_sqlite kro_sqlite_amalgamation)
target_include_directories(kro_win_sqlite SYSTEM PUBLIC ${KRO_WIN_SQLITE})
target_compile_definitions(kro_win_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
                           SQLITE_DEFAULT_FOREIGN_KEYS=0)
target_compile_options(kro_win_sqlite PRIVATE -w)

target_link_libraries(kro_reference PUBLIC kro_win_sqlite)
target_link_libraries(kroplay PRIVATE kro_win_sqlite)
if(TARGET rooms_display_tests)
  target_link_libraries(rooms_display_tests PRIVATE kro_win_sqlite)
endif()
if(TARGET kro_gui)
  target_link_libraries(kro_gui INTERFACE kro_win_sqlite)
endif()

if(KRO_TESTS)
  # The documentation database built from a small docs folder and queried,
  # with the Linux tests of tests/docs/docdb_test.cpp.
  add_executable(docdb_tests ${PROJECT_SOURCE_DIR}/tests/docs/docdb_test.cpp
                 ${PROJECT_SOURCE_DIR}/src/reference/docdb.cpp)
  kro_room_view(docdb_tests PRIVATE app)
  target_compile_options(docdb_tests PRIVATE ${KRO_WARNINGS})
  target_link_libraries(docdb_tests PRIVATE kro_test_support kro_core_alone kro_win_sqlite)
  add_test(NAME docdb COMMAND docdb_tests)
  set_tests_properties(docdb PROPERTIES ENVIRONMENT "${KRO_WINE_ENV}" TIMEOUT 300)
endif()
