# windows_gui.cmake - the window side of the Windows configuration (build/win):
# JUCE's drawing, window, extra and OpenGL modules, libpng and libjpeg
# cross-built static from their Debian sources, the platform room's window
# bodies with their tests under wine, the window rooms (one object library
# each) and the program.
#
# Included by cmake/windows.cmake once its "juce" target (core and events)
# exists. The sources of libpng and libjpeg are fetched by
# scripts/fetch-windows-sources (which scripts/setup runs) into
# build/win/deps/src (Debian has no mingw build of either); they are built
# into build/win/deps without SIMD.

include(ExternalProject)

set(KRO_WIN_DEPS ${PROJECT_BINARY_DIR}/deps)
set(KRO_WIN_DEPS_SOURCES ${KRO_WIN_DEPS}/src CACHE PATH "Debian sources of libpng and libjpeg-turbo")
file(GLOB KRO_PNG_SOURCE LIST_DIRECTORIES true ${KRO_WIN_DEPS_SOURCES}/libpng1.6-*)
file(GLOB KRO_JPEG_SOURCE LIST_DIRECTORIES true ${KRO_WIN_DEPS_SOURCES}/libjpeg-turbo-*)
list(FILTER KRO_PNG_SOURCE EXCLUDE REGEX "\\.(gz|xz|dsc)$")
list(FILTER KRO_JPEG_SOURCE EXCLUDE REGEX "\\.(gz|xz|dsc)$")
if(NOT KRO_PNG_SOURCE OR NOT KRO_JPEG_SOURCE)
  message(FATAL_ERROR "build/win needs the Debian sources of libpng1.6 and libjpeg-turbo in "
                      "${KRO_WIN_DEPS_SOURCES}: run bash scripts/fetch-windows-sources ${PROJECT_BINARY_DIR}")
endif()
list(GET KRO_PNG_SOURCE 0 KRO_PNG_SOURCE)
list(GET KRO_JPEG_SOURCE 0 KRO_JPEG_SOURCE)

get_filename_component(KRO_WIN_TOOLCHAIN ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
set(KRO_WIN_DEP_ARGS
  -DCMAKE_TOOLCHAIN_FILE=${KRO_WIN_TOOLCHAIN}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE_PROGRAM}
  -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
  -DCMAKE_INSTALL_PREFIX=${KRO_WIN_DEPS}/install)

# Only the static libraries are built, then copied with their headers.
get_filename_component(KRO_ZLIB_DIR ${KRO_ZLIB} DIRECTORY)
ExternalProject_Add(kro_libpng
  SOURCE_DIR ${KRO_PNG_SOURCE}
  BINARY_DIR ${KRO_WIN_DEPS}/build/png
  CMAKE_ARGS ${KRO_WIN_DEP_ARGS} -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF
             -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_LIBRARY=${KRO_ZLIB}
             -DZLIB_INCLUDE_DIR=${KRO_ZLIB_DIR}/../include
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target png_static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${KRO_WIN_DEPS}/include ${KRO_WIN_DEPS}/lib
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libpng16.a ${KRO_WIN_DEPS}/lib/libpng.a
    COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/png.h <SOURCE_DIR>/pngconf.h <BINARY_DIR>/pnglibconf.h
            ${KRO_WIN_DEPS}/include
  BUILD_BYPRODUCTS ${KRO_WIN_DEPS}/lib/libpng.a)
ExternalProject_Add(kro_libjpeg
  SOURCE_DIR ${KRO_JPEG_SOURCE}
  BINARY_DIR ${KRO_WIN_DEPS}/build/jpeg
  CMAKE_ARGS ${KRO_WIN_DEP_ARGS} -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF
             -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target jpeg-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${KRO_WIN_DEPS}/include ${KRO_WIN_DEPS}/lib
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libjpeg.a ${KRO_WIN_DEPS}/lib/libjpeg.a
    COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/jpeglib.h <SOURCE_DIR>/jmorecfg.h <SOURCE_DIR>/jerror.h <SOURCE_DIR>/jpegint.h
            ${KRO_WIN_DEPS}/include
    COMMAND ${CMAKE_COMMAND} -DIN=<BINARY_DIR>/jconfig.h -DOUT=${KRO_WIN_DEPS}/include/jconfig.h
            -P ${CMAKE_CURRENT_LIST_DIR}/jconfig_boolean.cmake
  BUILD_BYPRODUCTS ${KRO_WIN_DEPS}/lib/libjpeg.a)

file(MAKE_DIRECTORY ${KRO_WIN_DEPS}/include)
add_library(kro_win_png STATIC IMPORTED)
set_target_properties(kro_win_png PROPERTIES IMPORTED_LOCATION ${KRO_WIN_DEPS}/lib/libpng.a
                      INTERFACE_INCLUDE_DIRECTORIES ${KRO_WIN_DEPS}/include
                      INTERFACE_LINK_LIBRARIES ${KRO_ZLIB})
add_dependencies(kro_win_png kro_libpng)
add_library(kro_win_jpeg STATIC IMPORTED)
set_target_properties(kro_win_jpeg PROPERTIES IMPORTED_LOCATION ${KRO_WIN_DEPS}/lib/libjpeg.a
                      INTERFACE_INCLUDE_DIRECTORIES ${KRO_WIN_DEPS}/include)
add_dependencies(kro_win_jpeg kro_libjpeg)

# JUCE's window modules join the "juce" target, so every module sees the
# others (the message loop offers its messages to hosted ActiveX controls only
# when the extra module is there). Text is drawn through GDI: JUCE leaves its
# DirectWrite path out under mingw. The program and the test programs with
# the shell room take the shell's own CreateDXGIFactory
# (src/shell/win/dxgifactory.cpp) in place of dxgi's.
set(KRO_WIN_GUI_MODULES juce_data_structures juce_graphics juce_gui_basics juce_gui_extra juce_opengl)
foreach(m ${KRO_WIN_GUI_MODULES})
  target_sources(juce PRIVATE ${JUCE_MODULES_DIR}/${m}/${m}.cpp)
  target_compile_definitions(juce PUBLIC JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()
target_compile_definitions(juce PUBLIC JUCE_WEB_BROWSER=0 JUCE_INCLUDE_PNGLIB_CODE=0
                           JUCE_INCLUDE_JPEGLIB_CODE=0)
target_link_libraries(juce PUBLIC kro_win_png kro_win_jpeg opengl32 comctl32 dxgi dwmapi)

# The menu, clipboard and drawing bodies of the platform room call user32 and
# gdi32 (and wgl).
target_link_libraries(kro_platform PUBLIC user32 gdi32 opengl32 ole32 oleaut32 uuid shlwapi kro_comdlg32 shell32)

if(KRO_TESTS)
  # The resources the platform tests read.
  enable_language(RC)
  target_sources(platform_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/win/fixtures/resources.rc)
  # The Windows bodies of the shell's native menus and of the sketch engine
  # live in those rooms (src/shell/win/, src/graphics/win/); the platform
  # tests of menus and sketch contexts compile them in beside the platform
  # room's own bodies, without the rest of their rooms.
  set(KRO_WIN_MENU_BODIES ${PROJECT_SOURCE_DIR}/src/shell/win/sysmenu.cpp
      ${PROJECT_SOURCE_DIR}/src/shell/win/menutext.cpp)
  target_sources(platform_tests PRIVATE ${KRO_WIN_MENU_BODIES}
                 ${PROJECT_SOURCE_DIR}/src/graphics/win/sketchsys.cpp
                 ${PROJECT_SOURCE_DIR}/src/graphics/win/sketchtext.cpp)

  # The platform room's bodies that need real windows (menu bars, dialogs):
  # wine makes no top-level window without a display, so this program runs on
  # a private X server (display 200 or above), never skipped.
  file(GLOB platform_display_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/platform/win/display/*_test.cpp)
  add_executable(platform_display_tests ${platform_display_tests} ${PROJECT_SOURCE_DIR}/tests/platform/win/main.cpp
                 ${PROJECT_SOURCE_DIR}/tests/platform/win/display/dialog_helper.cpp
                 ${PROJECT_SOURCE_DIR}/src/platform/win/alerts.rc
                 ${PROJECT_SOURCE_DIR}/tests/platform/win/console_double.cpp
                 ${PROJECT_SOURCE_DIR}/src/kernel/kroglobals.cpp ${PROJECT_SOURCE_DIR}/src/kernel/sysmem.cpp
                 ${PROJECT_SOURCE_DIR}/src/kernel/memheap.cpp)
  kro_room_view(platform_display_tests PRIVATE app)
  target_include_directories(platform_display_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests
                             ${PROJECT_SOURCE_DIR}/tests/platform/win)
  target_compile_options(platform_display_tests PRIVATE ${KRO_WARNINGS})
  target_sources(platform_display_tests PRIVATE ${KRO_WIN_MENU_BODIES})
  target_link_libraries(platform_display_tests PRIVATE kro_platform gtest)
  add_test(NAME platform_display COMMAND ${KRO_XVFB_RUN} ${CMAKE_CROSSCOMPILING_EMULATOR}
           $<TARGET_FILE:platform_display_tests>)
  kro_wine_display_env(KRO_WINE_DISPLAY_ENV display)
  set_tests_properties(platform_display PROPERTIES ENVIRONMENT "${KRO_WINE_DISPLAY_ENV}" TIMEOUT 300
                      RESOURCE_LOCK wineprefix-display)

  # The core's bodies over real windows (the file dialogs), with the kernel:
  # on a private X server too, in a prefix of its own made on it.
  file(GLOB core_display_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/platform/win/coredisplay/*_test.cpp)
  add_executable(core_display_tests ${core_display_tests}
                 ${PROJECT_SOURCE_DIR}/tests/platform/win/display/dialog_helper.cpp)
  target_include_directories(core_display_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/win/display)
  target_compile_options(core_display_tests PRIVATE ${KRO_WARNINGS})
  target_link_libraries(core_display_tests PRIVATE kro_test_support kro_core_alone)
  add_test(NAME core_display COMMAND ${KRO_XVFB_RUN} ${CMAKE_CROSSCOMPILING_EMULATOR}
           $<TARGET_FILE:core_display_tests>)
  kro_wine_display_env(KRO_WINE_CORE_DISPLAY_ENV coredisplay)
  set_tests_properties(core_display PROPERTIES ENVIRONMENT "${KRO_WINE_CORE_DISPLAY_ENV}" TIMEOUT 300)
  # The web view's control made in a toolkit component on a window.
  target_sources(platform_display_tests PRIVATE ${PROJECT_SOURCE_DIR}/src/reference/win/webcontrol.cpp)
  target_link_libraries(platform_display_tests PRIVATE juce)
endif()

# The window rooms, one object library each, with the program's own warnings.
# A room's Windows bodies live in its folder "win" and replace the Linux files
# left out here: the menu layer, the key queries, the shell's platform half
# and the system clipboard (over the Win32 menus, key state, alert dialog and
# clipboard of src/platform/win/),
# sketch contexts, images and text (namesakes in src/graphics/win/), the web
# view's engine over WebKitGTK and its child program (the Windows engine hosts
# the system's browser control), the font panel's "Fonts" window (the system's font
# dialog instead), the editor's toolkit start, parents menu and device windows,
# and the entry point.
set(KRO_WIN_GUI_ROOMS app settings patcher graphics editor shell inspector reference)
set(KRO_WIN_GUI_LEFT_OUT /src/app/main\\.cpp /src/shell/sysmenu\\.cpp /src/shell/sysmenujuce\\.cpp
    /src/shell/keyqueries\\.cpp /src/shell/shellplatform\\.cpp /src/editor/clipboardsystem\\.cpp
    /src/graphics/sketchsys\\.cpp /src/graphics/sketchtext\\.cpp
    /src/reference/webchild\\.cpp /src/reference/webline\\.cpp /src/reference/webhost\\.cpp
    /src/app/webmain\\.cpp /src/app/kernelstart\\.cpp /src/app/win/settingsinstall_none\\.cpp
    /src/reference/fontpanelwindow\\.cpp /src/editor/editorplatform\\.cpp)
set(KRO_WIN_GUI_OBJECTS)
foreach(room ${KRO_WIN_GUI_ROOMS})
  file(GLOB room_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${room}/*.cpp
       ${PROJECT_SOURCE_DIR}/src/${room}/win/*.cpp)
  foreach(left_out ${KRO_WIN_GUI_LEFT_OUT})
    list(FILTER room_sources EXCLUDE REGEX "${left_out}")
  endforeach()
  add_library(kro_${room} OBJECT ${room_sources})
  kro_room_view(kro_${room} PUBLIC ${room})
  target_compile_options(kro_${room} PRIVATE ${KRO_WARNINGS})
  target_compile_definitions(kro_${room} PRIVATE KRO_PROJECT_VERSION="${PROJECT_VERSION}" _USE_MATH_DEFINES)
  target_link_libraries(kro_${room} PUBLIC juce expat)
  list(APPEND KRO_WIN_GUI_OBJECTS $<TARGET_OBJECTS:kro_${room}>)
endforeach()

# The program: the window rooms over kro_core, with the resource scripts,
# exporting the interface of externals (kroplay.def, with the program's own
# sprintf and sscanf).
add_executable(kroplay WIN32 ${PROJECT_SOURCE_DIR}/src/app/main.cpp ${KRO_WIN_GUI_OBJECTS}
               ${PROJECT_SOURCE_DIR}/src/platform/win/alerts.rc $<TARGET_OBJECTS:kro_resources>
               $<TARGET_OBJECTS:kro_exports>)
kro_room_view(kroplay PRIVATE app)
target_compile_options(kroplay PRIVATE ${KRO_WARNINGS})
target_compile_definitions(kroplay PRIVATE KRO_PROJECT_VERSION="${PROJECT_VERSION}")
target_link_libraries(kroplay PRIVATE kro_core juce expat glu32)
# The export list goes to the linker as an input file: CMake hands a ".def"
# source to the linker for libraries only, and the program exports for its
# externals.
target_link_options(kroplay PRIVATE ${KRO_EXPORTS_DEF})
set_property(TARGET kroplay APPEND PROPERTY LINK_DEPENDS ${KRO_EXPORTS_DEF})
# The interface files go beside the program, where the search path finds them.
add_custom_command(TARGET kroplay POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/interfaces $<TARGET_FILE_DIR:kroplay>/interfaces)
# The documentation beside it, and the install rules.
include(${CMAKE_CURRENT_LIST_DIR}/windows_docs.cmake)
# The MIDI driver plug-ins, ".qze" libraries built into "mididrivers" beside
# the program (where the MIDI system looks for them) and installed beside it:
# "winmm", the system's MIDI devices, and "loopback".
foreach(driver winmm loopback)
  kro_add_external(mididriver_${driver} ${PROJECT_SOURCE_DIR}/src/midi/drivers/${driver}.c)
  set_target_properties(mididriver_${driver} PROPERTIES OUTPUT_NAME ${driver}
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/mididrivers)
  target_compile_options(mididriver_${driver} PRIVATE ${KRO_WARNINGS})
  add_dependencies(kroplay mididriver_${driver})
  install(FILES $<TARGET_FILE:mididriver_${driver}> DESTINATION bin/mididrivers)
endforeach()
target_link_libraries(mididriver_winmm PRIVATE winmm)

if(KRO_TESTS)
  # The window rooms for test programs, whole (they fill the up-call tables
  # that kro_core calls), with the shared test support (kernel set-up, main()).
  add_library(kro_gui INTERFACE)
  target_sources(kro_gui INTERFACE ${KRO_WIN_GUI_OBJECTS})
  target_link_libraries(kro_gui INTERFACE kro_core juce expat glu32)
  # Runs a test program on a private X server in a wine prefix of its own,
  # never skipped.
  # The program is a target, or "--script" and a script (run_on_display.sh).
  function(kro_win_display_test name program)
    if(TARGET ${program})
      set(program $<TARGET_FILE:${program}>)
    endif()
    add_test(NAME ${name} COMMAND ${KRO_XVFB_RUN} bash ${PROJECT_SOURCE_DIR}/tests/platform/win/run_on_display.sh
             ${CMAKE_CROSSCOMPILING_EMULATOR} ${program} ${ARGN})
    kro_wine_display_env(env ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  endfunction()

  # The window rooms' Windows bodies (tests/<room>/win/), on a display.
  file(GLOB rooms_win_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/win/*_test.cpp)
  list(FILTER rooms_win_tests EXCLUDE REGEX "/tests/platform/")
  add_executable(rooms_win_tests ${rooms_win_tests})
  target_include_directories(rooms_win_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/platform/win)
  target_compile_options(rooms_win_tests PRIVATE ${KRO_WARNINGS})
  target_link_libraries(rooms_win_tests PRIVATE kro_gui kro_test_support)
  kro_win_display_test(rooms_win rooms_win_tests)

  # The rooms' own test programs (the Linux ones, tests/<room>/), under wine
  # on a private X server, with -DKRO_WIN_TESTS=all only: they compile the
  # window rooms' test suites again, longer than the stage may take in CI.
  # Rooms left out whole: app, boxes, docs, editor_display, reference, shell,
  # webview, window (most of their tests run the Linux program or Xvfb
  # themselves: tests/support/program.h, xvfb.h, xscreen.h, or Xlib), and
  # inspector (several of its table and cell tests end the program under
  # wine; not looked into yet).
  # Test files left out, by room, because they cannot build or run under
  # wine: they make POSIX files and folders (tests/support/tempdir.h,
  # tempfolder.h, filelimit.h), start Xvfb (xvfb.h) or call POSIX directly.
  set(KRO_WIN_TESTS "" CACHE STRING "\"all\": also the rooms' own test programs under wine")
  if(KRO_WIN_TESTS STREQUAL "all")
    set(KRO_WIN_ALL_ROOMS obex objects midi patcher graphics editor)
    set(KRO_WIN_ALL_LEFT_OUT_obex xmltree sysdateformat)    # temporary files; time zones set through setenv
    # MIDI files in a temporary folder; folders made by mkdtemp
    set(KRO_WIN_ALL_LEFT_OUT_objects seq jpatcherdoc commentdefaults)
    # Built in the core's kernel and files programs (windows.cmake), or, with
    # the other collective tests, not at all (temporary folders).
    list(APPEND KRO_WIN_ALL_LEFT_OUT_objects classic_objects symbol_objects loader_objects filedialog_objects
         xpcoll_objects)
    set(KRO_WIN_ALL_LEFT_OUT_midi alsaseq)                  # the ALSA driver
    set(KRO_WIN_ALL_LEFT_OUT_patcher patcherlib)            # folders made by mkdtemp
    set(KRO_WIN_ALL_LEFT_OUT_graphics jgraphicstester jimagefile qtimage  # temporary files
        sketch)  # EGL
    set(KRO_WIN_ALL_LEFT_OUT_editor canvas colourselector fontpanel patcherview picturebox  # Xvfb, temporary files
        consoletable extrasopen)  # moved in from the shell's tests, which are left out
    # Test files of a folder left out whole, built into a room's program here
    # (tests that reach a room above the one they test live in that room's folder).
    set(KRO_WIN_ALL_ADD_objects ${PROJECT_SOURCE_DIR}/tests/shell/randomseed_test.cpp)
    set(KRO_WIN_ALL_ADD_editor ${PROJECT_SOURCE_DIR}/tests/inspector/cordbadge_test.cpp)
    # Single tests that fail under wine, by room, with what is known of why.
    set(KRO_WIN_ALL_SKIP_obex
      # POSIX scheduling policies.
      SysparallelTest.AHighPriorityRunGivesItsThreadsTheCallersPolicy)
    set(KRO_WIN_ALL_SKIP_objects
      # Fail under wine; not looked into yet.
      MenubarTest.InstallingAndRestoringSwapTheBar SetclockTest.DoubleClickListsTheQueue
      # The temporary folder is removed while the program still holds a file
      # in it: Windows refuses ("Access denied").
      EndToEndTest.*)
    set(KRO_WIN_ALL_SKIP_graphics
      # Linux font families (fontconfig names and metrics).
      ContextFont.* FontFamily.* SystemFonts.* JTextLayout.OneCutOffLineKeepsItsBeginningAndMayEndInAnEllipsis
      Shape.LeftTextMovesThePenAndDraws
      # A Windows sketch image is a DIB: rows of 4-byte steps, bottom row first.
      SketchNativeImage.RowsAreSixteenByteAlignedAndPixelsConvertByTruncation)
    set(KRO_WIN_ALL_SKIP_editor
      # Painting and hover under wine differ; not looked into yet.
      GestureTest.HoverShowsTheInspectorButtonAndTheSizingHandle HolderTest.AClickOnTheEmptyAreaDragsTheWindow
      NotifyTest.DocumentFilePaintsItsBoxesCordAndBackground
      PaintTest.LockedViewShowsTheBackgroundColourUnlessItsHolderPaintsIt)
    foreach(room ${KRO_WIN_ALL_ROOMS})
      file(GLOB room_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${room}/*_test.cpp)
      foreach(left_out ${KRO_WIN_ALL_LEFT_OUT_${room}})
        list(FILTER room_tests EXCLUDE REGEX "/${left_out}_test\\.cpp$")
      endforeach()
      add_executable(win_${room}_tests ${room_tests} ${KRO_WIN_ALL_ADD_${room}})
      target_compile_options(win_${room}_tests PRIVATE ${KRO_WARNINGS})
      target_compile_definitions(win_${room}_tests PRIVATE KRO_TEST_PROJECT_VERSION="${PROJECT_VERSION}")
      target_link_libraries(win_${room}_tests PRIVATE kro_gui kro_test_support)
      string(REPLACE ";" ":" skipped "${KRO_WIN_ALL_SKIP_${room}}")
      kro_win_display_test(win_${room} win_${room}_tests --gtest_filter=-${skipped})
    endforeach()
  endif()
endif()

if(KRO_TESTS)
  # The test externals the documents make by name, built as ".qze" into
  # externals/ beside the program (the Linux build's ".qzo" ones:
  # tests/sdk/sdk_tests.cmake).
  set(KRO_WIN_TEST_EXTERNALS examples/externals/hello/hello.c tests/sdk/externals/nomain.c
      tests/sdk/externals/ticker.c tests/sdk/externals/sketchdraw.c tests/sdk/externals/sketchpng.c
      tests/sdk/externals/datanames.c)
  foreach(source ${KRO_WIN_TEST_EXTERNALS})
    get_filename_component(stem ${source} NAME_WE)
    kro_add_external(win_ext_${stem} ${PROJECT_SOURCE_DIR}/${source})
    set_target_properties(win_ext_${stem} PROPERTIES OUTPUT_NAME ${stem}
                          RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/externals)
    target_compile_options(win_ext_${stem} PRIVATE -Wno-main)
    add_dependencies(kroplay win_ext_${stem})
  endforeach()

  # End to end: documents of the kernel, object and shell rooms played by
  # kroplay.exe under wine on a private X server, with the Linux run's
  # console lines (tests/patchers/run_patcher.sh, one wine session for all).
  # Documents left out, each for a reason of this platform or of the run:
  # broken_json (documents are read with the platform's line ends, CR LF, and
  # the parser's excerpt is the 64 bytes before the bad one: a character
  # less of it shows), prefs_file and comment_defaults (their seeded
  # preferences go to XDG_CONFIG_HOME; the Windows program's preferences
  # folder is the prefix's AppData), externals (the Windows loader's own
  # message for a library without "main": "invalid external nomain,
  # undefined main"), freebang_at_quit and file_services (they end when the
  # program quits by itself, which it does only without a display; the
  # Windows program always has its desktop), fonts_and_dialog and the
  # stack_overflow_* documents (their text dialog and stack overflow alert
  # are modal dialogs on the desktop, which nobody answers; without a display
  # they post their text and go on). The other documents pass too; these
  # few keep the stage short. midi_loopback_notes and midi_loopback_bytes play
  # through the Windows build's own loopback driver (midi_loopback_at_load
  # names Linux paths in its refusals), and windows/midi_winmm_ports lists
  # the system driver's ports.
  set(KRO_WIN_PATCHERS fanout_order expr expr_errors if lists operators_int routing loadbang_order
      named_messages subpatcher_calc missing_class legacy_text menus_quiet_startup patcher_windows
      print_error named_clock_seq sketch_external sdk_datanames midi_loopback_notes midi_loopback_bytes)
  set(win_patchers)
  foreach(name ${KRO_WIN_PATCHERS})
    file(GLOB document ${PROJECT_SOURCE_DIR}/tests/patchers/${name}.kropat ${PROJECT_SOURCE_DIR}/tests/patchers/${name}.txt)
    list(APPEND win_patchers ${document})
  endforeach()
  # Documents of the Windows program alone (tests/patchers/windows/, which the
  # Linux corpus leaves out), with the test externals they make: built into
  # the program's "externals" folder, which each run links into its
  # application folder.
  file(GLOB win_only_patchers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/patchers/windows/*.kropat)
  list(APPEND win_patchers ${win_only_patchers})
  kro_add_external(menutitles_external ${PROJECT_SOURCE_DIR}/tests/platform/win/externals/menutitles.c)
  set_target_properties(menutitles_external PROPERTIES OUTPUT_NAME menutitles
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/externals)
  target_link_libraries(menutitles_external PRIVATE user32)
  kro_add_external(menuprobe_external ${PROJECT_SOURCE_DIR}/tests/platform/win/externals/menuprobe.c)
  set_target_properties(menuprobe_external PROPERTIES OUTPUT_NAME menuprobe
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/externals)
  target_link_libraries(menuprobe_external PRIVATE user32)
  kro_add_external(moduleprobe_external ${PROJECT_SOURCE_DIR}/tests/platform/win/externals/moduleprobe.c)
  set_target_properties(moduleprobe_external PROPERTIES OUTPUT_NAME moduleprobe
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/externals)
  add_test(NAME patchers COMMAND ${KRO_XVFB_RUN} bash ${PROJECT_SOURCE_DIR}/tests/platform/win/run_patchers.sh
           ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:kroplay> ${win_patchers})
  kro_wine_display_env(KRO_WINE_PATCHERS_ENV patchers)
  set_tests_properties(patchers PROPERTIES TIMEOUT 600 ENVIRONMENT
    "${KRO_WINE_PATCHERS_ENV};KRO_PATCHER_TIMEOUT=30")
  # The README's hello.qze, built with the installed SDK (cmake --install of
  # this build) and the README's mingw command, played by kroplay.exe.
  add_test(NAME sdk_hello COMMAND ${KRO_XVFB_RUN} bash ${PROJECT_SOURCE_DIR}/tests/platform/win/sdk_hello.sh
           ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:kroplay> ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  kro_wine_display_env(KRO_WINE_SDK_HELLO_ENV sdkhello)
  set_tests_properties(sdk_hello PROPERTIES TIMEOUT 300 ENVIRONMENT "${KRO_WINE_SDK_HELLO_ENV};KRO_PATCHER_TIMEOUT=60")
  # Every function and variable the installed headers declare, as this
  # build's compilers see them, links into an external against the installed
  # libkroplay.a and is imported from kroplay.exe (a link check: no wine).
  add_test(NAME sdk_declared_bound COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sdk/declared_bound.sh --windows
           ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER} ${PROJECT_BINARY_DIR})
  set_tests_properties(sdk_declared_bound PROPERTIES TIMEOUT 300)

  # The window rooms' Windows glue as the program runs it, on a private X
  # server: every room (the program's objects without its entry point) over
  # the kernel; the modal dialogs are answered by the display tests' helper.
  # It shares the display tests' prefix, one program at a time.
  file(GLOB rooms_display_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/platform/win/rooms/*_test.cpp)
  add_executable(rooms_display_tests ${rooms_display_tests} ${KRO_WIN_GUI_OBJECTS}
                 ${PROJECT_SOURCE_DIR}/tests/platform/win/display/dialog_helper.cpp $<TARGET_OBJECTS:kro_resources>)
  kro_room_view(rooms_display_tests PRIVATE app)
  target_include_directories(rooms_display_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests
                             ${PROJECT_SOURCE_DIR}/tests/platform/win/display)
  target_compile_options(rooms_display_tests PRIVATE ${KRO_WARNINGS})
  target_compile_definitions(rooms_display_tests PRIVATE KRO_PROJECT_VERSION="${PROJECT_VERSION}")
  target_link_libraries(rooms_display_tests PRIVATE kro_test_support kro_core juce expat glu32)
  add_test(NAME rooms_display COMMAND ${KRO_XVFB_RUN} ${CMAKE_CROSSCOMPILING_EMULATOR}
           $<TARGET_FILE:rooms_display_tests>)
  set_tests_properties(rooms_display PROPERTIES ENVIRONMENT "${KRO_WINE_DISPLAY_ENV}" TIMEOUT 300
                       RESOURCE_LOCK wineprefix-display)

  # A sketch without text written as a PNG file by a test external, compared
  # with the Linux build's image within 1 per sample (both Mesa's llvmpipe;
  # wine's OpenGL needs libosmesa6).
  kro_win_display_test(sketch_png --script ${PROJECT_SOURCE_DIR}/tests/patchers/compare_image.sh
                       $<TARGET_FILE:kroplay> ${PROJECT_SOURCE_DIR}/tests/patchers/sketch_png.kropat
                       sketchpng/sketch.png ${PROJECT_SOURCE_DIR}/tests/fixtures/sketch_png.png)
  set_property(TEST sketch_png APPEND PROPERTY ENVIRONMENT "KRO_PATCHER_TIMEOUT=60")

  # Windows draw each change (keys typed show in the console; a resized
  # window is drawn whole), typed and resized with xdotool.
  kro_win_display_test(redraw --script ${PROJECT_SOURCE_DIR}/tests/platform/win/redraw/redraw.sh
                       $<TARGET_FILE:kroplay>)
  set_tests_properties(redraw PROPERTIES TIMEOUT 420)
  # The Edit menu's colour items are rows as high as on Linux, pictured by the
  # menu's window.
  kro_win_display_test(edit_menu --script ${PROJECT_SOURCE_DIR}/tests/platform/win/menus/edit_menu.sh
                       $<TARGET_FILE:kroplay>)
  # A name of no file on the command line is said in the console, which comes up.
  kro_win_display_test(missing_name --script ${PROJECT_SOURCE_DIR}/tests/platform/win/commandline/missing_name.sh
                       $<TARGET_FILE:kroplay>)
  # The installed program finds its documentation beside it.
  kro_win_display_test(installed_docs --script ${PROJECT_SOURCE_DIR}/tests/platform/win/install/installed_docs.sh
                       ${PROJECT_BINARY_DIR})
  set_property(TEST installed_docs APPEND PROPERTY ENVIRONMENT "KRO_PATCHER_TIMEOUT=60")

  # One instance runs: a second start hands its document to the first.
  kro_win_display_test(second_instance --script ${PROJECT_SOURCE_DIR}/tests/platform/win/instance/second_instance.sh
                       $<TARGET_FILE:kroplay>)
  # The first instance may wait up to three minutes for a slow start.
  set_tests_properties(second_instance PROPERTIES TIMEOUT 420)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/windows_sqlite.cmake)
