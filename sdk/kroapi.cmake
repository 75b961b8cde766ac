# kroapi.cmake - the plug-in SDK: the stub library libkroapi.so.1 that
# externals link against, the program's binding table, and the install rules
# (program, stub, headers, pkg-config file and CMake package).
#
# Invariant: one list, src/files/bindingtable.list, names every function of the
# exported interface. The stub's trampolines and setters, its version script
# and the program's table of addresses are all generated from it here, at
# configure time, so the three cannot disagree; the program defines every
# name of the list (the table refers to each one, so a missing one fails the
# link). The same holds for the variables of src/files/bindingdata.list.

enable_language(ASM)

set(KROAPI_LIST ${PROJECT_SOURCE_DIR}/src/files/bindingtable.list)
# The variables of the interface (src/files/bindingdata.list): the stub
# exports a placeholder of each for linking, the program the variable itself.
set(KROAPI_DATA_LIST ${PROJECT_SOURCE_DIR}/src/files/bindingdata.list)
set(KROAPI_GEN ${PROJECT_BINARY_DIR}/kroapi)
set(KROAPI_SONAME libkroapi.so.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KROAPI_LIST} ${KROAPI_DATA_LIST})

# Reads a list file into out: its lines without comments and blank lines.
function(kroapi_read_lines file out)
  file(STRINGS ${file} lines)
  set(kept)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    list(APPEND kept "${line}")
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# Writes the three generated files from the list.
function(kroapi_generate)
  kroapi_read_lines(${KROAPI_LIST} lines)
  set(names_inc "/* kroapi_names.inc - generated from src/files/bindingtable.list. */\n")
  set(map "/* libkroapi.so.1: only the interface is exported. */\nKROAPI_1 {\n  global:\n    abi_set;\n")
  set(decls "")
  set(groups "")
  set(table "")
  set(seen "")
  set(group "")
  set(group_count 0)
  foreach(line IN LISTS lines ITEMS "group end")
    if(line MATCHES "^group (.+)$")
      if(NOT group STREQUAL "")
        string(APPEND groups "static const t_machoglue_entry s_${group}[] = {\n${entries}    {0, 0}\n};\n")
        string(APPEND groups "void ${group}(void) { machoglue_bindentries(s_${group}); }\n\n")
        string(APPEND table "    {\"${group}\", ${group}, s_${group}},\n")
        math(EXPR group_count "${group_count} + 1")
      endif()
      set(group "${CMAKE_MATCH_1}")
      set(entries "")
      continue()
    endif()
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)( *= *([A-Za-z_][A-Za-z0-9_]*))?$")
      set(name "${CMAKE_MATCH_1}")
      set(symbol "${CMAKE_MATCH_1}")
      if(CMAKE_MATCH_3)
        set(symbol "${CMAKE_MATCH_3}")
      endif()
    else()
      message(FATAL_ERROR "bindingtable.list: cannot read the line \"${line}\"")
    endif()
    list(FIND seen "${name}" known)
    if(known EQUAL -1)
      list(APPEND seen "${name}")
      string(APPEND names_inc "KROAPI_NAME(${name}, ${symbol})\n")
      string(APPEND map "    ${symbol}; fset_${name};\n")
      string(APPEND decls "extern const char kroapi_fn_${name}[] __asm__(\"${symbol}\");\n")
    endif()
    string(APPEND entries "    {\"${name}\", kroapi_fn_${name}},\n")
  endforeach()
  # The variables: a placeholder in the stub, the program's own exported.
  kroapi_read_lines(${KROAPI_DATA_LIST} data_lines)
  set(data_inc "/* kroapi_data.inc - generated from src/files/bindingdata.list. */\n")
  set(dynlist "{\n")
  set(data_decls "")
  set(data_table "")
  foreach(name IN LISTS data_lines)
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "bindingdata.list: cannot read the line \"${name}\"")
    endif()
    string(APPEND data_inc "KROAPI_DATA(${name})\n")
    string(APPEND map "    ${name};\n")
    string(APPEND dynlist "  ${name};\n")
    string(APPEND data_decls "extern char kroapi_data_${name}[] __asm__(\"${name}\");\n")
    string(APPEND data_table "    kroapi_data_${name},\n")
  endforeach()
  string(APPEND dynlist "};\n")
  string(APPEND map "  local: *;\n};\n")
  set(c "/* bindingtable.c - generated from src/files/bindingtable.list; do not edit. */\n")
  string(APPEND c "#include \"files/machoglue.h\"\n\n/* The system functions, by their C symbols. */\n${decls}\n")
  string(APPEND c "${groups}const t_machoglue_group g_machoglue_groups[] = {\n${table}};\n")
  string(APPEND c "const int g_machoglue_groupcount = ${group_count};\n\n")
  string(APPEND c "/* The variables, by their C symbols: each must be defined by the program. */\n${data_decls}")
  string(APPEND c "const void *const g_machoglue_data[] = {\n${data_table}    0\n};\n")
  file(CONFIGURE OUTPUT ${KROAPI_GEN}/kroapi_names.inc CONTENT "${names_inc}" @ONLY)
  file(CONFIGURE OUTPUT ${KROAPI_GEN}/kroapi.map CONTENT "${map}" @ONLY)
  file(CONFIGURE OUTPUT ${KROAPI_GEN}/bindingtable.c CONTENT "${c}" @ONLY)
  file(CONFIGURE OUTPUT ${KROAPI_GEN}/kroapi_data.inc CONTENT "${data_inc}" @ONLY)
  file(CONFIGURE OUTPUT ${KROAPI_GEN}/kroapi_data.dynlist CONTENT "${dynlist}" @ONLY)
endfunction()

kroapi_generate()

# The program's table of addresses belongs to the application's room, the one
# that links every room.
target_sources(kro_app PRIVATE ${KROAPI_GEN}/bindingtable.c)
target_compile_definitions(kro_files PRIVATE KROAPI_SONAME="${KROAPI_SONAME}")
# The program exports the interface's variables from its dynamic symbol table.
target_link_options(kroplay PRIVATE -Wl,--dynamic-list=${KROAPI_GEN}/kroapi_data.dynlist)
set_property(TARGET kroplay APPEND PROPERTY LINK_DEPENDS ${KROAPI_GEN}/kroapi_data.dynlist)

# ---------------------------------------------------------------------------
# The stub: pure assembly, no C library, no sanitizers.
add_library(kroapi SHARED ${PROJECT_SOURCE_DIR}/sdk/kroapi_stub.S)
set_target_properties(kroapi PROPERTIES VERSION 1 SOVERSION 1 LINKER_LANGUAGE C LINK_OPTIONS ""
  LINK_DEPENDS ${KROAPI_GEN}/kroapi.map)
set_source_files_properties(${PROJECT_SOURCE_DIR}/sdk/kroapi_stub.S PROPERTIES
  OBJECT_DEPENDS "${KROAPI_GEN}/kroapi_names.inc;${KROAPI_GEN}/kroapi_data.inc")
target_include_directories(kroapi PRIVATE ${KROAPI_GEN} INTERFACE ${PROJECT_SOURCE_DIR}/include ${KRO_PUBLIC_INCLUDE_DIRS})
target_link_options(kroapi PRIVATE -nostdlib -Wl,--version-script=${KROAPI_GEN}/kroapi.map
  -Wl,-z,noexecstack -Wl,-z,defs)
add_dependencies(kroplay kroapi)

# ---------------------------------------------------------------------------
# The SDK: `cmake --install <build> --prefix P`.
configure_file(${PROJECT_SOURCE_DIR}/sdk/kroapi.pc.in ${KROAPI_GEN}/kroapi.pc @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${KROAPI_GEN}/KroAPIConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(TARGETS kroplay RUNTIME DESTINATION bin)
# The interface files the program reads at start-up go beside it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/interfaces DESTINATION bin)
install(TARGETS kroapi LIBRARY DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/include/kro.h DESTINATION include)
# Every room's part of the interface, into one folder "kro".
foreach(dir ${KRO_PUBLIC_INCLUDE_DIRS})
  install(DIRECTORY ${dir}/kro DESTINATION include)
endforeach()
install(FILES ${KROAPI_GEN}/kroapi.pc DESTINATION lib/pkgconfig)
install(FILES ${PROJECT_SOURCE_DIR}/sdk/KroAPIConfig.cmake ${KROAPI_GEN}/KroAPIConfigVersion.cmake
  DESTINATION lib/cmake/KroAPI)
