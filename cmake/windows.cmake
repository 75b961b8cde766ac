# windows.cmake - the Windows x86_64 configuration (build/win), cross-built
# with mingw-w64 (cmake/mingw-w64-x86_64.cmake) and tested under wine64.
#
# Builds the rooms that need no display as the library "kro_core" (platform,
# kernel, obex, files, objects, midi) over JUCE's juce_core and juce_events,
# and the platform room's GoogleTest program, which CTest runs through wine.
# The window rooms and the program join in a later step.

# No sanitizers on this target: a light optimisation and the library's own
# bounds checks instead.
set(CMAKE_C_FLAGS_RELEASE "-O1")
set(CMAKE_CXX_FLAGS_RELEASE "-O1")
set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} -D_GLIBCXX_ASSERTIONS")
# Our own code's warnings, an error in the test build as on Linux; JUCE,
# expat and SQLite keep their -w.
set(KRO_WARNINGS -Wall -Wextra -Wno-unused-parameter)
option(KRO_WERROR "Make a warning in our own code an error" ${KRO_TESTS})
if(KRO_WERROR)
  list(APPEND KRO_WARNINGS -Werror)
endif()
# 64-bit file offsets in the C run-time's calls (lseek, ftruncate): sizes
# past 2 GB are never cut.
add_compile_definitions(_FILE_OFFSET_BITS=64)
# Every program and library is laid out in its file page by page, as it is
# in memory, so that the loader can map its sections from the file; at the
# linker's default of 512 bytes wine reads each section of the image into
# memory at every start (about 11 MB for the program).
add_link_options(-Wl,--file-alignment,0x1000)

# The program started from this folder walks it for its search path: the
# build's own subfolders (fetched sources, the build system's files, test
# records), listed here, are passed over. Not installed.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/startup-skip.txt CONTENT
  "CMakeFiles\ndelayimports\ndeps\nexpat-src\nexpat-config\ngoogletest\nTesting\nkro_libjpeg-prefix\nkro_libpng-prefix\nkro_sqlite_amalgamation-prefix\n")

# zlib from libz-mingw-w64-dev, linked statically like the run-time.
find_library(KRO_ZLIB NAMES libz.a z REQUIRED)

# expat: no mingw-w64 package of it in Debian, so compiled here from Debian's
# source, which scripts/fetch-windows-sources unpacks into the build folder.
set(KRO_EXPAT_SOURCE_DIR ${PROJECT_BINARY_DIR}/expat-src CACHE PATH "Unpacked expat source")
if(NOT EXISTS ${KRO_EXPAT_SOURCE_DIR}/expat/lib/xmlparse.c)
  message(FATAL_ERROR "No expat source in ${KRO_EXPAT_SOURCE_DIR}: run "
                      "bash scripts/fetch-windows-sources ${PROJECT_BINARY_DIR}")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/expat-config/expat_config.h CONTENT
  "#define BYTEORDER 1234\n#define HAVE_MEMMOVE 1\n#define XML_CONTEXT_BYTES 1024\n#define XML_DTD 1\n#define XML_NS 1\n")
set(KRO_EXPAT_LIB ${KRO_EXPAT_SOURCE_DIR}/expat/lib)
add_library(expat STATIC ${KRO_EXPAT_LIB}/xmlparse.c ${KRO_EXPAT_LIB}/xmlrole.c ${KRO_EXPAT_LIB}/xmltok.c)
target_include_directories(expat PRIVATE ${PROJECT_BINARY_DIR}/expat-config SYSTEM PUBLIC ${KRO_EXPAT_LIB})
target_compile_definitions(expat PUBLIC XML_STATIC PRIVATE HAVE_EXPAT_CONFIG_H)
target_compile_options(expat PRIVATE -w)

# Libraries that load at their first call, not with the program. Their
# import libraries are remade as delay-import libraries from the toolchain's
# own (cmake/delaydef.cmake lists their functions); delayimp holds the loader
# the calls go through, which keeps the integer argument registers only: a
# library whose functions take floating-point arguments is never delayed.
# - comdlg32, the common dialogs: loading them brings up the common controls
#   and the print spooler, which under wine asks the system for its printers
#   at every start (about 30 ms).
# - wininet and ws2_32: only the toolkit's URL and socket classes call them,
#   and no start does; with mpr, which wininet loads, they cost about 8 ms of
#   every start under wine.
find_program(KRO_DLLTOOL ${KRO_MINGW_PREFIX}-dlltool REQUIRED)
find_program(KRO_NM ${KRO_MINGW_PREFIX}-nm REQUIRED)
function(kro_delay_import dll)
  find_library(KRO_${dll}_IMPORTS NAMES lib${dll}.a REQUIRED)
  set(def ${PROJECT_BINARY_DIR}/delayimports/${dll}.def)
  set(lib ${PROJECT_BINARY_DIR}/delayimports/lib${dll}_delay.a)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -DNM=${KRO_NM} -DIMPORTS=${KRO_${dll}_IMPORTS} -DDLL=${dll}.dll -DOUT=${def}
            -P ${PROJECT_SOURCE_DIR}/cmake/delaydef.cmake
    COMMAND ${KRO_DLLTOOL} --input-def ${def} --output-delaylib ${lib}
    DEPENDS ${KRO_${dll}_IMPORTS} ${PROJECT_SOURCE_DIR}/cmake/delaydef.cmake VERBATIM)
  add_custom_target(kro_${dll}_delaylib DEPENDS ${lib})
  add_library(kro_${dll} STATIC IMPORTED GLOBAL)
  set_target_properties(kro_${dll} PROPERTIES IMPORTED_LOCATION ${lib} INTERFACE_LINK_LIBRARIES delayimp)
  add_dependencies(kro_${dll} kro_${dll}_delaylib)
endfunction()
foreach(dll comdlg32 wininet ws2_32)
  kro_delay_import(${dll})
endforeach()

# JUCE: only the two modules without a display, marked as the only ones there.
find_package(Threads REQUIRED)
set(JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH "JUCE module sources")
add_library(juce STATIC ${JUCE_MODULES_DIR}/juce_core/juce_core.cpp
                        ${JUCE_MODULES_DIR}/juce_events/juce_events.cpp)
target_include_directories(juce SYSTEM PUBLIC ${JUCE_MODULES_DIR})
target_compile_definitions(juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_USE_CURL=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_events=1
  NDEBUG=1)
target_compile_options(juce PRIVATE -w)
target_link_libraries(juce PUBLIC ${KRO_ZLIB} Threads::Threads
  kro_ws2_32 kro_wininet version shlwapi winmm imm32 ole32 oleaut32 uuid rpcrt4 kro_comdlg32 shell32 user32 gdi32)

# kro_core: the rooms without a display. Each body in src/platform/posix/ is
# replaced by its namesake in src/platform/win/ where there is one.
set(KRO_CORE_ROOMS kernel obex files objects midi)
set(KRO_CORE_SOURCES)
foreach(room ${KRO_CORE_ROOMS})
  file(GLOB room_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${room}/*.cpp)
  list(APPEND KRO_CORE_SOURCES ${room_sources})
endforeach()
file(GLOB KRO_WIN_BODIES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/win/*.cpp)
# The file dialogs over the system's common dialogs replace the toolkit's.
file(GLOB KRO_WIN_FILES_BODIES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/files/win/*.cpp)
list(REMOVE_ITEM KRO_CORE_SOURCES ${PROJECT_SOURCE_DIR}/src/files/filedialog.cpp)
list(APPEND KRO_CORE_SOURCES ${KRO_WIN_FILES_BODIES})
# The kernel's start-up for programs without the application (tests): the
# application room's file, built into the core with the rooms it starts.
list(APPEND KRO_CORE_SOURCES ${PROJECT_SOURCE_DIR}/src/app/kernelstart.cpp)
# The up-call installer of a program without the rooms above the file layer:
# its own library, linked only by such programs (the rooms above have theirs).
set(KRO_UPHOOKS_NONE ${PROJECT_SOURCE_DIR}/src/platform/win/uphooks_none.cpp)
list(REMOVE_ITEM KRO_WIN_BODIES ${KRO_UPHOOKS_NONE})
file(GLOB KRO_POSIX_BODIES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/posix/*.cpp)
# The toolkit's Xlib serves only the X bodies, which all have Windows namesakes.
list(REMOVE_ITEM KRO_POSIX_BODIES ${PROJECT_SOURCE_DIR}/src/platform/posix/toolkitxlib.cpp)
list(APPEND KRO_CORE_SOURCES ${KRO_WIN_BODIES})
foreach(body ${KRO_POSIX_BODIES})
  get_filename_component(body_name ${body} NAME)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/platform/win/${body_name})
    list(APPEND KRO_CORE_SOURCES ${body})
  endif()
endforeach()
# The platform bodies and the critical regions they lock through: a library
# of their own, so the platform tests need nothing above them.
file(GLOB KRO_PLATFORM_SHARED CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/*.cpp)
# The document events keep their parameters in kernel handles: core.
list(REMOVE_ITEM KRO_PLATFORM_SHARED ${PROJECT_SOURCE_DIR}/src/platform/appevent.cpp)
list(APPEND KRO_CORE_SOURCES ${PROJECT_SOURCE_DIR}/src/platform/appevent.cpp)
set(KRO_PLATFORM_SOURCES ${KRO_WIN_BODIES} ${KRO_PLATFORM_SHARED} ${PROJECT_SOURCE_DIR}/src/kernel/critical.cpp)
list(REMOVE_ITEM KRO_CORE_SOURCES ${KRO_PLATFORM_SOURCES})
add_library(kro_platform STATIC ${KRO_PLATFORM_SOURCES})
kro_room_view(kro_platform PUBLIC platform)
target_compile_options(kro_platform PRIVATE ${KRO_WARNINGS})
target_link_libraries(kro_platform PUBLIC Threads::Threads winmm)

add_library(kro_core STATIC ${KRO_CORE_SOURCES})
kro_room_view(kro_core PUBLIC objects)
# The kernel's start-up for tests is the application room's file.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/app/kernelstart.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/rooms/app)
target_compile_options(kro_core PRIVATE ${KRO_WARNINGS})
target_compile_definitions(kro_core PRIVATE KRO_PROJECT_VERSION="${PROJECT_VERSION}")
# synchronization: the system's wait on an address, where the kernel's light
# locks sleep (src/kernel/lightlock.cpp).
target_link_libraries(kro_core PUBLIC kro_platform juce expat Threads::Threads synchronization)
# Linked as an object, so the installer is there whatever the link order. With
# it, the settings room's services stay unset (nothing above it is linked).
add_library(kro_core_alone OBJECT ${KRO_UPHOOKS_NONE} ${PROJECT_SOURCE_DIR}/src/app/win/settingsinstall_none.cpp)
kro_room_view(kro_core_alone PRIVATE app)

# The resource script (strings by number, the version record), linked into
# the program and the platform tests as an object.
configure_file(${PROJECT_SOURCE_DIR}/src/platform/win/kroplay.rc.in ${PROJECT_BINARY_DIR}/kroplay.rc @ONLY)
enable_language(RC)
add_library(kro_resources OBJECT ${PROJECT_BINARY_DIR}/kroplay.rc)

if(KRO_TESTS)
  enable_testing()
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # One wine prefix for the configuration (made by the first test run) and
  # no wine debug chatter in the test output. The prefixes live beside the
  # build folder, not in it: the program walks its own folder into the search
  # path, and a prefix's drive Z: is the whole file system.
  set(KRO_WINE_HOME ${PROJECT_BINARY_DIR}-wine)
  set(KRO_WINE_ENV "WINEPREFIX=${KRO_WINE_HOME}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
  # Tests with windows run on a private X server, in a prefix of their own
  # ("wineprefix-<name>", made on that display): the first program of a wine
  # server chooses the display driver of its desktop, and a headless one
  # makes no windows.
  set(KRO_XVFB_RUN xvfb-run -n 200 -a -s "-screen 0 1280x1024x24")
  function(kro_wine_display_env out name)
    string(REPLACE "WINEPREFIX=${KRO_WINE_HOME}/wineprefix" "WINEPREFIX=${KRO_WINE_HOME}/wineprefix-${name}"
           env "${KRO_WINE_ENV}")
    set(${out} "${env}" PARENT_SCOPE)
  endfunction()

  # The platform room: its Windows bodies and the memory blocks over a
  # console double, without the rest of the kernel.
  file(GLOB platform_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/platform/win/*_test.cpp)
  add_executable(platform_tests ${platform_tests} ${PROJECT_SOURCE_DIR}/tests/platform/win/main.cpp
                 ${PROJECT_SOURCE_DIR}/tests/platform/win/console_double.cpp
                 ${PROJECT_SOURCE_DIR}/tests/platform/win/scheduler_double.cpp
                 ${PROJECT_SOURCE_DIR}/src/kernel/kroglobals.cpp ${PROJECT_SOURCE_DIR}/src/kernel/sysmem.cpp
                 ${PROJECT_SOURCE_DIR}/src/kernel/memheap.cpp ${PROJECT_SOURCE_DIR}/src/obex/sysdateformat.cpp)
  kro_room_view(platform_tests PRIVATE app)
  target_include_directories(platform_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(platform_tests PRIVATE ${KRO_WARNINGS})
  target_compile_definitions(platform_tests PRIVATE KRO_PROJECT_VERSION="${PROJECT_VERSION}")
  target_link_libraries(platform_tests PRIVATE kro_platform kro_resources gtest version)
  add_test(NAME platform COMMAND platform_tests)
  # Alone in its prefix: its windows and timers do not share the session's
  # start with the rooms' programs.
  set_tests_properties(platform PROPERTIES ENVIRONMENT "${KRO_WINE_ENV}" TIMEOUT 300 RUN_SERIAL TRUE)

  # The rooms' own test programs, over kro_core and the file layer's up-calls alone:
  # the same sources as on Linux, with the shared test support. Left out:
  # tests whose fixtures make POSIX files and folders (tests/support/tempdir.h,
  # filelimit.h), that reach the path layer, or that test the POSIX thread
  # and time bodies (the platform program tests the Windows ones).
  set(KRO_WIN_TEST_ROOMS kernel files)
  set(KRO_WIN_TESTS_LEFT_OUT "/(binbuf|binbuf_files|xmltree_files|binfile|fileformat|krocontrol|sysfile|systimer|tempfile|textprefs|external|filecopy|path|pathfile|pathname|xpcoll|sndfile)_test\\.cpp$")
  # Single tests that cannot run here yet, by room, each with its reason.
  set(KRO_WIN_SKIP_files
    # The tests expect Linux full names ("Boot:/tmp/...", "a/b"); Windows
    # names are "C:/..." and "a\\b" (the Windows names have their own tests).
    PathListTest.*  PathCacheTest.ANameInTwoFoldersGivesTheEarlierOneAndWarnsAtEveryLookup
    ObfileTest.AFolderAndALeafNameAreCreatedInThatFolderUnderTheLeaf
    # Symbolic links (Linux fixtures).
    LocateFileTest.ALinkIsFollowedToItsTargetOnlyWhereAliasesAreFollowed
    # The program's own name keeps ".exe" (the application object's name
    # rules belong to the Windows entry point).
    StandaloneTest.TheProgramsCollectiveIsNamedLikeTheProgram
    # Dates less than a second apart (wine keeps whole seconds here), and a
    # folder's own date, which the Windows folder watch does not hear (it
    # hears the folder's entries).
    FileWatcherTest.ChangesWithinOneSecondAreEachReportedButOlderDatesAreNot
    FileWatcherTest.AFileMadeInAWatchedFolderIsReportedWithAnEmptyName
    FileWatcherTest.TheSearchListFollowsSubfoldersMadeAndDeletedOnDisk
    # Linux names in the dialog folders' file: not yet looked into on
    # Windows.
    FileDialogObjectsTest.RememberedFoldersSurviveAQuitAndANewStart
    # The toolkit dialogs' rules (titles, type menu, start folder, results);
    # Windows has the common dialogs' own (windialogs_test.cpp).
    FileDialogTest.ASaveDialogStartsInAPresetFolderOnlyWhenForcedOrAskedAndGivenAName
    FileDialogTest.TheTypeMenuNamesTheTypesAndTheNameFollowsTheChosenType
    FileDialogTest.AConfirmedSaveGivesNameFolderAndTypeAndACancelledOneKeepsThem
    FileDialogTest.TheOpenDialogOffersFoldersAndFilesOfItsTypesByTheirSuffix
    FileDialogTest.TheFolderChooserGivesTheFolder)
  # The kernel set-up and main() of the rooms' programs and of the externals'
  # end-to-end program (windows_exports.cmake).
  add_library(kro_test_support STATIC ${PROJECT_SOURCE_DIR}/tests/support/kernel_env.cpp
              ${PROJECT_SOURCE_DIR}/tests/support/patcher_env.cpp ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  kro_room_view(kro_test_support PUBLIC app)
  target_include_directories(kro_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/kro_fixtures_dir.cpp
       CONTENT "const char *kro_fixtures_dir() { return \"Z:${PROJECT_SOURCE_DIR}/tests/fixtures\"; }\n")
  target_sources(kro_test_support PRIVATE ${PROJECT_BINARY_DIR}/kro_fixtures_dir.cpp)
  target_compile_definitions(kro_test_support PUBLIC "KRO_FIXTURES_DIR=kro_fixtures_dir()")
  target_link_libraries(kro_test_support PUBLIC kro_core gtest gmock)
  foreach(room ${KRO_WIN_TEST_ROOMS})
    file(GLOB room_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${room}/*_test.cpp)
    list(FILTER room_tests EXCLUDE REGEX "${KRO_WIN_TESTS_LEFT_OUT}")
    if(room STREQUAL "kernel")
      # The clock's and the scheduler's tests, and the kernel's tests that
      # need the object creator, which live with the rooms of the objects
      # they use (both rooms are in the core).
      list(APPEND room_tests ${PROJECT_SOURCE_DIR}/tests/objects/clock_test.cpp
           ${PROJECT_SOURCE_DIR}/tests/midi/sched_test.cpp ${PROJECT_SOURCE_DIR}/tests/objects/classic_objects_test.cpp
           ${PROJECT_SOURCE_DIR}/tests/objects/symbol_objects_test.cpp)
    endif()
    if(room STREQUAL "files")
      # The file layer's tests that need the object creator, which live with
      # the objects room (in the core too).
      list(APPEND room_tests ${PROJECT_SOURCE_DIR}/tests/objects/loader_objects_test.cpp
           ${PROJECT_SOURCE_DIR}/tests/objects/filedialog_objects_test.cpp)
    endif()
    add_executable(${room}_tests ${room_tests})
    target_compile_options(${room}_tests PRIVATE ${KRO_WARNINGS})
    target_link_libraries(${room}_tests PRIVATE kro_test_support kro_core_alone)
    target_compile_definitions(${room}_tests PRIVATE KRO_TEST_PROJECT_VERSION="${PROJECT_VERSION}")
    string(REPLACE ";" ":" skipped "${KRO_WIN_SKIP_${room}}")
    add_test(NAME ${room} COMMAND ${room}_tests --gtest_filter=-${skipped})
    set_tests_properties(${room} PROPERTIES ENVIRONMENT "${KRO_WINE_ENV}" TIMEOUT 300)
  endforeach()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/windows_exports.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows_gui.cmake)
