# sdk_tests.cmake - the tests of the plug-in SDK and of external loading that
# need more than one test program: the exports check, the recording stand-ins
# for the stub, the test externals, and the process tests run by CTest.
#
# Included from the top CMakeLists.txt when KRO_TESTS is on.

# The recording stand-ins, each named libkroapi.so.1 in a folder of its own.
foreach(variant full partial)
  add_library(kroapi_fake_${variant} SHARED ${PROJECT_SOURCE_DIR}/tests/sdk/fakestub.c)
  target_include_directories(kroapi_fake_${variant} PRIVATE ${KROAPI_GEN})
  set_target_properties(kroapi_fake_${variant} PROPERTIES OUTPUT_NAME kroapi VERSION 1 SOVERSION 1
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fakestub_${variant} LINK_OPTIONS "")
  target_link_libraries(kroapi_fake_${variant} PRIVATE ${CMAKE_DL_LIBS})
endforeach()
target_compile_definitions(kroapi_fake_partial PRIVATE KRO_FAKESTUB_PARTIAL)

add_test(NAME sdk/exports
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sdk/check_exports.sh
          $<TARGET_FILE:kroapi> $<TARGET_FILE:kroplay> $<TARGET_FILE:files_tests>)
add_test(NAME sdk/stub_binding
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sdk/stub_binding.sh $<TARGET_FILE:kroplay>
          ${PROJECT_BINARY_DIR}/fakestub_full/libkroapi.so.1 ${PROJECT_BINARY_DIR}/fakestub_partial/libkroapi.so.1
          ${KROAPI_LIST})
add_test(NAME sdk/install_hello
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sdk/install_hello.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
# The README's SDK commands, taken from its text and run as they stand.
add_test(NAME sdk/readme_commands
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sdk/readme_commands.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(sdk/readme_commands PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" TIMEOUT 300)
# Every function the installed headers declare links against the stub.
add_test(NAME sdk/declared_bound
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sdk/declared_bound.sh ${PROJECT_BINARY_DIR})
set_tests_properties(sdk/declared_bound PROPERTIES TIMEOUT 300)
# kro.h under -Wall -Wextra -pedantic -Werror: C99, C11, C17 and C++17, gcc and clang.
add_test(NAME sdk/pedantic_header
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sdk/pedantic_header.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(sdk/stub_binding sdk/install_hello PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" TIMEOUT 300)

# Test externals, built into <build>/externals as "<name>.qzo" against the
# stub. clocks_san is the same source built with the sanitizers (when the
# build uses them) and <time.h> after kro.h.
set(KRO_TEST_EXTERNALS ${PROJECT_BINARY_DIR}/externals)
function(kro_test_external target output source)
  add_library(${target} MODULE ${source})
  target_link_libraries(${target} PRIVATE kroapi)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".qzo" OUTPUT_NAME ${output}
    LIBRARY_OUTPUT_DIRECTORY ${KRO_TEST_EXTERNALS} LINK_OPTIONS "")
  add_dependencies(files_tests ${target})
  add_dependencies(app_tests ${target})
endfunction()
kro_test_external(ext_hello hello ${PROJECT_SOURCE_DIR}/examples/externals/hello/hello.c)
kro_test_external(ext_nomain nomain ${PROJECT_SOURCE_DIR}/tests/sdk/externals/nomain.c)
kro_test_external(ext_clocks clocks ${PROJECT_SOURCE_DIR}/tests/sdk/externals/clocks.c)
target_compile_definitions(ext_clocks PRIVATE CLOCKS_CLASS="clocks")
kro_test_external(ext_clocks_san clocks_san ${PROJECT_SOURCE_DIR}/tests/sdk/externals/clocks.c)
target_compile_definitions(ext_clocks_san PRIVATE CLOCKS_CLASS="clocks_san" TIME_H_AFTER)
target_compile_options(ext_clocks_san PRIVATE ${KRO_SAN_FLAGS})
target_link_options(ext_clocks_san PRIVATE ${KRO_SAN_FLAGS})
# The file layer's tests and the application's (loading externals, which
# reach the system through the stub the application binds) use them.
target_compile_definitions(files_tests PRIVATE KRO_TEST_EXTERNALS_DIR="${KRO_TEST_EXTERNALS}")
target_compile_definitions(app_tests PRIVATE KRO_TEST_EXTERNALS_DIR="${KRO_TEST_EXTERNALS}")
kro_test_external(ext_named named ${PROJECT_SOURCE_DIR}/tests/sdk/externals/named.c)
kro_test_external(ext_ticker ticker ${PROJECT_SOURCE_DIR}/tests/sdk/externals/ticker.c)
kro_test_external(ext_picturemaker picturemaker ${PROJECT_SOURCE_DIR}/tests/sdk/externals/picturemaker.c)
# selfmade: a set-up that asks for an object of its own class (tests/patchers/external_selfmade).
kro_test_external(ext_selfmade selfmade ${PROJECT_SOURCE_DIR}/tests/sdk/externals/selfmade.c)
# cxxcalls: a C++ external that calls objects through the header's C++ forms,
# linked so that a name the stub lacks fails the link
# (tests/patchers/sdk_cxxcalls).
kro_test_external(ext_cxxcalls cxxcalls ${PROJECT_SOURCE_DIR}/tests/sdk/externals/cxxcalls.cpp)
set_target_properties(ext_cxxcalls PROPERTIES CXX_STANDARD 17 CXX_EXTENSIONS OFF)
target_link_options(ext_cxxcalls PRIVATE -Wl,-z,defs)
# datanames: variables of the interface, read and written by an external built
# with hidden symbols, so that only KRO_EXT_MAIN's export makes its entry
# found (tests/patchers/sdk_datanames).
kro_test_external(ext_datanames datanames ${PROJECT_SOURCE_DIR}/tests/sdk/externals/datanames.c)
target_compile_options(ext_datanames PRIVATE -fvisibility=hidden)
target_link_options(ext_datanames PRIVATE -Wl,-z,defs)
# sdkwrite: the interface's file writers from a document's load bang, and
# post with %zu and %lld, warning-free under -Werror
# (tests/patchers/sdk_write_at_load).
kro_test_external(ext_sdkwrite sdkwrite ${PROJECT_SOURCE_DIR}/tests/sdk/externals/sdkwrite.c)
target_compile_options(ext_sdkwrite PRIVATE -Wall -Wextra -Werror)
# noclass: a main that defines no class (tests/patchers/externals).
kro_test_external(ext_noclass noclass ${PROJECT_SOURCE_DIR}/tests/sdk/externals/noclass.c)
# newbinds: the names bound after the first 27 groups (tests/patchers/sdk_newbinds).
kro_test_external(ext_newbinds newbinds ${PROJECT_SOURCE_DIR}/tests/sdk/externals/newbinds.c)
target_link_options(ext_newbinds PRIVATE -Wl,-z,defs)
# families: one call into every family of kro.h, and the address of every
# name of the binding table (families_names.inc, written here from the list),
# built as C with implicit declarations as errors.
set(KRO_FAMILIES_NAMES "")
kroapi_read_lines(${KROAPI_LIST} kro_families_lines)
set(kro_families_seen "")
foreach(line IN LISTS kro_families_lines)
  if(line MATCHES "^group ")
    continue()
  endif()
  string(REGEX REPLACE "^.*= *" "" symbol "${line}")
  if(NOT symbol IN_LIST kro_families_seen)
    list(APPEND kro_families_seen "${symbol}")
    string(APPEND KRO_FAMILIES_NAMES "    (void *)&${symbol},\n")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/families/families_names.inc CONTENT "${KRO_FAMILIES_NAMES}" @ONLY)
kro_test_external(ext_families families ${PROJECT_SOURCE_DIR}/tests/sdk/externals/families.c)
target_compile_definitions(ext_families PRIVATE FAMILIES_NAMES)
target_include_directories(ext_families PRIVATE ${PROJECT_BINARY_DIR}/families)
target_compile_options(ext_families PRIVATE -std=gnu11 -Werror=implicit-function-declaration)
target_compile_definitions(files_tests PRIVATE KRO_TEST_PROJECT_VERSION="${PROJECT_VERSION}")

# The collective writer of the process tests, and the process tests of
# standalone mode, collectives named on the command line and the
# "extensions" folder.
add_executable(kro_mkcoll ${PROJECT_SOURCE_DIR}/tests/sdk/mkcoll.cpp)
target_compile_options(kro_mkcoll PRIVATE ${KRO_WARNINGS} ${KRO_SAN_FLAGS})
target_link_libraries(kro_mkcoll PRIVATE kro)
add_test(NAME sdk/standalone
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sdk/standalone.sh $<TARGET_FILE:kroplay> $<TARGET_FILE:kroapi>
          $<TARGET_FILE:kro_mkcoll> ${KRO_TEST_EXTERNALS}/hello.qzo ${PROJECT_SOURCE_DIR}/tests/sdk/fixtures)
set_tests_properties(sdk/standalone PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" TIMEOUT 300)

# JUCE's sound-file readers, for the tests that check that other programs
# read the sound-file headers the system writes (tests only; never linked
# into the program).
add_library(juce_audio_test STATIC ${JUCE_MODULES_DIR}/juce_audio_basics/juce_audio_basics.cpp
            ${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp)
target_link_libraries(juce_audio_test PUBLIC juce)
target_compile_definitions(juce_audio_test PUBLIC JUCE_MODULE_AVAILABLE_juce_audio_basics=1
  JUCE_MODULE_AVAILABLE_juce_audio_formats=1 JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0 JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0 JUCE_USE_WINDOWS_MEDIA_FORMAT=0)
target_compile_options(juce_audio_test PRIVATE -w)
target_link_libraries(files_tests PRIVATE juce_audio_test)

# The end-to-end document of the file services: the test external that
# writes a WAVE file into a watched folder, and JUCE reading its samples
# after the run.
kro_test_external(ext_soundwatch soundwatch ${PROJECT_SOURCE_DIR}/tests/sdk/externals/soundwatch.c)
add_executable(kro_wavcheck ${PROJECT_SOURCE_DIR}/tests/sdk/wavcheck.cpp)
target_link_libraries(kro_wavcheck PRIVATE juce_audio_test)
add_test(NAME sdk/soundwatch_samples
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sdk/soundwatch.sh $<TARGET_FILE:kroplay>
          ${PROJECT_SOURCE_DIR}/tests/patchers/file_services.kropat $<TARGET_FILE:kro_wavcheck>)
set_tests_properties(sdk/soundwatch_samples PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" TIMEOUT 120)
kro_test_external(ext_sketchdraw sketchdraw ${PROJECT_SOURCE_DIR}/tests/sdk/externals/sketchdraw.c)
# A sketch without text written as a PNG file, compared with the image the
# Linux build made (tests/fixtures/sketch_png.png); the Windows build compares
# its own with the same file.
kro_test_external(ext_sketchpng sketchpng ${PROJECT_SOURCE_DIR}/tests/sdk/externals/sketchpng.c)
add_test(NAME sdk/sketch_png_image
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/patchers/compare_image.sh $<TARGET_FILE:kroplay>
                 ${PROJECT_SOURCE_DIR}/tests/patchers/sketch_png.kropat sketchpng/sketch.png
                 ${PROJECT_SOURCE_DIR}/tests/fixtures/sketch_png.png)
set_tests_properties(sdk/sketch_png_image PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;LIBGL_ALWAYS_SOFTWARE=1" TIMEOUT 120)
