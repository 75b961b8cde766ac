# windows_exports.cmake - the exported interface on Windows. Externals are
# ".qze" libraries that import the interface from the program itself: the
# binding table's list (src/files/bindingtable.list, plus our sprintf and
# sscanf and the program's application services) and the variables of
# src/files/bindingdata.list make the program's export list kroplay.def and the
# import library libkroplay.a, which names the module "kroplay.exe" and is
# installed with the SDK headers.

set(KRO_BINDING_LIST ${PROJECT_SOURCE_DIR}/src/files/bindingtable.list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KRO_BINDING_LIST})
file(STRINGS ${KRO_BINDING_LIST} kro_binding_lines)
# "name" exports the function of that name, "name = symbol" exports symbol
# under the documented name and under its own; a name listed twice is
# exported once.
set(kro_exported)
set(kro_def "NAME \"kroplay.exe\"\nEXPORTS\n")
foreach(line ${kro_binding_lines})
  string(STRIP "${line}" line)
  if(NOT line OR line MATCHES "^#" OR line MATCHES "^group ")
    continue()
  endif()
  string(REGEX REPLACE " *=.*" "" name "${line}")
  if(name IN_LIST kro_exported)
    continue()
  endif()
  list(APPEND kro_exported ${name})
  string(REPLACE " " "" entry "${line}")
  string(APPEND kro_def "  ${entry}\n")
  # kro.h names the function by its symbol (kro_error, kro_clock_gettime):
  # externals import it by that name too.
  if(line MATCHES "= *([A-Za-z_0-9]+)$" AND NOT CMAKE_MATCH_1 IN_LIST kro_exported)
    list(APPEND kro_exported ${CMAKE_MATCH_1})
    string(APPEND kro_def "  ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(APPEND kro_def "  sprintf=kro_export_sprintf\n  sscanf=kro_export_sscanf\n")
# The variables of the interface (src/files/bindingdata.list), exported as
# data: an external built with mingw-w64 reaches the program's own variable
# through the import library's "__imp_" pointer (the linker's auto-import
# for a plain extern, or a dllimport declaration).
set(KRO_BINDING_DATA_LIST ${PROJECT_SOURCE_DIR}/src/files/bindingdata.list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KRO_BINDING_DATA_LIST})
file(STRINGS ${KRO_BINDING_DATA_LIST} kro_data_lines)
foreach(line ${kro_data_lines})
  string(STRIP "${line}" line)
  if(NOT line OR line MATCHES "^#")
    continue()
  endif()
  if(NOT line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "bindingdata.list: cannot read the line \"${line}\"")
  endif()
  string(APPEND kro_def "  ${line} DATA\n")
endforeach()
# The application services of the Windows program (platform/mainget.h).
foreach(name main_get_instance main_get_frame main_get_client main_get_commandline main_get_appfilename
        main_get_appname main_get_supportfolder)
  string(APPEND kro_def "  ${name}\n")
endforeach()
set(KRO_EXPORTS_DEF ${PROJECT_BINARY_DIR}/kroplay.def)
file(CONFIGURE OUTPUT ${KRO_EXPORTS_DEF} CONTENT "${kro_def}")

find_program(KRO_DLLTOOL NAMES ${KRO_MINGW_PREFIX}-dlltool x86_64-w64-mingw32-dlltool REQUIRED)
set(KRO_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/sdk/libkroplay.a)
add_custom_command(OUTPUT ${KRO_IMPORT_LIBRARY}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/sdk
  COMMAND ${KRO_DLLTOOL} -d ${KRO_EXPORTS_DEF} -D kroplay.exe -l ${KRO_IMPORT_LIBRARY}
  DEPENDS ${KRO_EXPORTS_DEF} VERBATIM)
add_custom_target(kroplay_importlib ALL DEPENDS ${KRO_IMPORT_LIBRARY})
install(FILES ${KRO_IMPORT_LIBRARY} DESTINATION lib)
# The headers in the same flat layout as on Linux: include/kro.h and every
# room's part of the interface in one folder include/kro.
install(FILES ${PROJECT_SOURCE_DIR}/include/kro.h DESTINATION include)
foreach(dir ${KRO_PUBLIC_INCLUDE_DIRS})
  install(DIRECTORY ${dir}/kro DESTINATION include)
endforeach()

# The program's own sprintf and sscanf for externals: linked as an object
# into the program that exports the list (the export list alone pulls
# nothing out of a library).
add_library(kro_exports OBJECT ${PROJECT_SOURCE_DIR}/src/platform/win/crtexports.cpp)

# An external: a ".qze" library built against libkroplay.a.
function(kro_add_external target)
  add_library(${target} SHARED ${ARGN})
  # Each its own folder for the import library nobody uses: two externals
  # may share a name.
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".qze"
                        ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/externals-implib/${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include ${KRO_PUBLIC_INCLUDE_DIRS})
  target_link_libraries(${target} PRIVATE ${KRO_IMPORT_LIBRARY})
  add_dependencies(${target} kroplay_importlib)
endfunction()

if(KRO_TESTS)
  # A test program named "kroplay.exe" in a folder of its own, beside its
  # externals (source files, each made "<stem>.qze"; the stem is the file's
  # name) and a text file "bad.qze", so that the externals bind to it by name.
  function(kro_add_external_test test program folder)
    cmake_parse_arguments(arg "" "" "SOURCES;LIBRARIES;EXTERNALS" ${ARGN})
    add_executable(${program} ${arg_SOURCES})
    kro_room_view(${program} PRIVATE app)
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${program} PRIVATE ${KRO_WARNINGS})
    target_link_libraries(${program} PRIVATE ${arg_LIBRARIES} -Wl,--export-all-symbols)
    set_target_properties(${program} PROPERTIES OUTPUT_NAME kroplay RUNTIME_OUTPUT_DIRECTORY ${folder})
    foreach(source ${arg_EXTERNALS})
      get_filename_component(stem ${source} NAME_WE)
      kro_add_external(${program}_${stem} ${source})
      set_target_properties(${program}_${stem} PROPERTIES OUTPUT_NAME ${stem} RUNTIME_OUTPUT_DIRECTORY ${folder})
      target_compile_options(${program}_${stem} PRIVATE -Wno-main)
      add_dependencies(${program} ${program}_${stem})
    endforeach()
    file(WRITE ${folder}/bad.qze "not a library\n")
    add_test(NAME ${test} COMMAND ${program} WORKING_DIRECTORY ${folder})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${KRO_WINE_ENV}" TIMEOUT 300)
  endfunction()

  # Loading externals at the platform level: the program exports the
  # console double's post.
  set(win_tests ${PROJECT_SOURCE_DIR}/tests/platform/win)
  file(GLOB external_tests CONFIGURE_DEPENDS ${win_tests}/externals/*_test.cpp)
  kro_add_external_test(externals external_tests ${PROJECT_BINARY_DIR}/externaltest
    SOURCES ${external_tests} ${win_tests}/main.cpp ${win_tests}/console_double.cpp
            ${PROJECT_SOURCE_DIR}/src/kernel/kroglobals.cpp ${PROJECT_SOURCE_DIR}/src/kernel/sysmem.cpp
            ${PROJECT_SOURCE_DIR}/src/kernel/memheap.cpp
    LIBRARIES kro_platform gtest
    EXTERNALS ${win_tests}/externals/hello.c ${win_tests}/externals/nomain.c ${win_tests}/externals/needsdll.c)
  # needsdll.qze imports from absent.dll, which stays in a folder the system
  # does not search: a library it needs is missing.
  add_library(kro_absent_dll SHARED ${win_tests}/externals/absent.c)
  set_target_properties(kro_absent_dll PROPERTIES PREFIX "" OUTPUT_NAME absent
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/absentdll
                        ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/absentdll)
  target_link_libraries(external_tests_needsdll PRIVATE kro_absent_dll)

  # End to end: the whole core as "kroplay.exe", exporting the interface, and
  # the SDK's example external built against libkroplay.a; with it the
  # core's portable services as they run on Windows.
  file(GLOB external_core_tests CONFIGURE_DEPENDS ${win_tests}/core/*_test.cpp)
  kro_add_external_test(externals_core external_core_tests ${PROJECT_BINARY_DIR}/externalcore
    SOURCES ${external_core_tests}
    LIBRARIES kro_test_support kro_core_alone
    EXTERNALS ${PROJECT_SOURCE_DIR}/examples/externals/hello/hello.c ${win_tests}/externals/nomain.c)
endif()
