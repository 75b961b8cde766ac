# drivers.cmake - the MIDI driver plug-ins: "<name>.qzo" modules linked
# against the stub library, built into "mididrivers" beside the program
# (where the MIDI system looks for them) and installed beside it.
#
# Included from the top CMakeLists.txt after the SDK.
set(KRO_MIDIDRIVERS_DIR ${PROJECT_BINARY_DIR}/mididrivers)

function(kro_mididriver target output)
  add_library(${target} MODULE ${ARGN})
  target_link_libraries(${target} PRIVATE kroapi)
  target_compile_options(${target} PRIVATE ${KRO_WARNINGS})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".qzo" OUTPUT_NAME ${output}
    LIBRARY_OUTPUT_DIRECTORY ${KRO_MIDIDRIVERS_DIR} LINK_OPTIONS "")
  add_dependencies(kroplay ${target})
  install(TARGETS ${target} LIBRARY DESTINATION bin/mididrivers)
endfunction()

kro_mididriver(mididriver_loopback loopback ${CMAKE_CURRENT_LIST_DIR}/loopback.c)

pkg_check_modules(ALSA IMPORTED_TARGET alsa)
if(ALSA_FOUND)
  kro_mididriver(mididriver_alsaseq alsaseq ${CMAKE_CURRENT_LIST_DIR}/alsaseq.c)
  target_link_libraries(mididriver_alsaseq PRIVATE PkgConfig::ALSA Threads::Threads)
endif()
