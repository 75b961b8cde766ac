# midi_tests.cmake - the MIDI drivers the tests load: one that refuses to
# stay, built into "testdrivers" beside the test programs, the loopback and,
# where ALSA is found, the sequencer driver. The tests that start the MIDI
# system with its drivers reach them through the interface for externals,
# whose binding table is the application's: they run in the application
# room's program; the sequencer driver's own conversions run in midi_tests.
#
# Included from the top CMakeLists.txt when KRO_TESTS is on.
add_library(mididriver_refusing MODULE ${PROJECT_SOURCE_DIR}/tests/midi/drivers/refusing.c)
target_link_libraries(mididriver_refusing PRIVATE kroapi)
set_target_properties(mididriver_refusing PROPERTIES PREFIX "" SUFFIX ".qzo" OUTPUT_NAME refusing
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/testdrivers LINK_OPTIONS "")
add_dependencies(app_tests mididriver_refusing mididriver_loopback)
if(TARGET mididriver_alsaseq)
  add_dependencies(app_tests mididriver_alsaseq)
  add_dependencies(midi_tests mididriver_alsaseq)
endif()
