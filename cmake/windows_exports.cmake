# windows_exports.cmake - the exported interface on Windows. Externals are
# ".qze" libraries that import the interface from the program itself: the
# binding table's list (src/files/bindingtable.list, less the names in
# bindingtable_notbuilt.list, plus our sprintf and sscanf) makes the program's
# export list kroplay.def and the import library libkroplay.a, which names the
# module "kroplay.exe" and is installed with the SDK headers.

set(KRO_BINDING_LIST ${PROJECT_SOURCE_DIR}/src/files/bindingtable.list)
set(KRO_BINDING_NOTBUILT ${PROJECT_SOURCE_DIR}/src/files/bindingtable_notbuilt.list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KRO_BINDING_LIST} ${KRO_BINDING_NOTBUILT})
file(STRINGS ${KRO_BINDING_LIST} kro_binding_lines)
file(STRINGS ${KRO_BINDING_NOTBUILT} kro_notbuilt_lines)
set(kro_notbuilt)
foreach(line ${kro_notbuilt_lines})
  string(STRIP "${line}" line)
  if(line AND NOT line MATCHES "^#")
    list(APPEND kro_notbuilt ${line})
  endif()
endforeach()
# "name" exports the function of that name, "name = symbol" exports symbol
# under the documented name; a name listed twice is exported once.
set(kro_exported)
set(kro_def "LIBRARY \"kroplay.exe\"\nEXPORTS\n")
foreach(line ${kro_binding_lines})
  string(STRIP "${line}" line)
  if(NOT line OR line MATCHES "^#" OR line MATCHES "^group ")
    continue()
  endif()
  string(REGEX REPLACE " *=.*" "" name "${line}")
  if(name IN_LIST kro_exported OR name IN_LIST kro_notbuilt)
    continue()
  endif()
  list(APPEND kro_exported ${name})
  string(REPLACE " " "" entry "${line}")
  string(APPEND kro_def "  ${entry}\n")
endforeach()
string(APPEND kro_def "  sprintf=kro_export_sprintf\n  sscanf=kro_export_sscanf\n")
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
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION include)

# The program's own sprintf and sscanf for externals: linked as an object
# into the program that exports the list (the export list alone pulls
# nothing out of a library).
add_library(kro_exports OBJECT ${PROJECT_SOURCE_DIR}/src/platform/win/crtexports.cpp)

# An external: a ".qze" library built against libkroplay.a.
function(kro_add_external target)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".qze")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PRIVATE ${KRO_IMPORT_LIBRARY})
  add_dependencies(${target} kroplay_importlib)
endfunction()

if(KRO_TESTS)
  # Loading externals: the test program is "kroplay.exe" in a folder of its
  # own, beside its externals, so that they bind to it by name.
  set(KRO_EXTERNAL_TEST_DIR ${PROJECT_BINARY_DIR}/externaltest)
  file(GLOB external_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/platform/win/externals/*_test.cpp)
  add_executable(external_tests ${external_tests} ${PROJECT_SOURCE_DIR}/tests/platform/win/main.cpp
                 ${PROJECT_SOURCE_DIR}/tests/platform/win/console_double.cpp
                 ${PROJECT_SOURCE_DIR}/src/kernel/kroglobals.cpp ${PROJECT_SOURCE_DIR}/src/kernel/sysmem.cpp
                 ${PROJECT_SOURCE_DIR}/src/kernel/memheap.cpp)
  target_include_directories(external_tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(external_tests PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_link_libraries(external_tests PRIVATE kro_platform gtest -Wl,--export-all-symbols)
  set_target_properties(external_tests PROPERTIES OUTPUT_NAME kroplay RUNTIME_OUTPUT_DIRECTORY ${KRO_EXTERNAL_TEST_DIR})
  foreach(external hello nomain)
    kro_add_external(${external}_qze ${PROJECT_SOURCE_DIR}/tests/platform/win/externals/${external}.c)
    set_target_properties(${external}_qze PROPERTIES OUTPUT_NAME ${external} RUNTIME_OUTPUT_DIRECTORY ${KRO_EXTERNAL_TEST_DIR})
    target_compile_options(${external}_qze PRIVATE -Wno-main)
    add_dependencies(external_tests ${external}_qze)
  endforeach()
  # Not a library at all: a text file under an external's name.
  file(WRITE ${KRO_EXTERNAL_TEST_DIR}/bad.qze "not a library\n")
  add_test(NAME externals COMMAND external_tests WORKING_DIRECTORY ${KRO_EXTERNAL_TEST_DIR})
  set_tests_properties(externals PROPERTIES ENVIRONMENT "${KRO_WINE_ENV}" TIMEOUT 300)
endif()
