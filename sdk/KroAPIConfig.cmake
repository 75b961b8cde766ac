# KroAPIConfig.cmake - find_package(KroAPI) for externals of kroplay.
#
# Gives the imported target KroAPI::kroapi (the stub library libkroapi.so.1
# and the headers: #include "kro.h") and kroapi_add_external(name src...),
# which builds the sources into the external "<name>.qzo":
#
#   cmake_minimum_required(VERSION 3.22)
#   project(hello C)
#   find_package(KroAPI REQUIRED)
#   kroapi_add_external(hello hello.c)
#
# The package is relocatable: everything is found from this file's place,
# <prefix>/lib/cmake/KroAPI.
get_filename_component(_kroapi_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET KroAPI::kroapi)
  add_library(KroAPI::kroapi SHARED IMPORTED)
  set_target_properties(KroAPI::kroapi PROPERTIES
    IMPORTED_LOCATION "${_kroapi_prefix}/lib/libkroapi.so.1"
    IMPORTED_SONAME "libkroapi.so.1"
    INTERFACE_INCLUDE_DIRECTORIES "${_kroapi_prefix}/include")
endif()

# An external: a loadable module named "<name>.qzo" whose entry point is
# int main(void *), linked against the stub.
function(kroapi_add_external name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE KroAPI::kroapi)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".qzo")
endfunction()

unset(_kroapi_prefix)
