# mingw-w64-x86_64.cmake - cross-builds kroplay for Windows x86_64 with
# mingw-w64 (POSIX threading model, static runtime). Test programs run under
# wine64, which CTest uses as the emulator of every cross-built program.
#
#   cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKRO_TESTS=ON
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KRO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KRO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KRO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KRO_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KRO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ run-time libraries and winpthreads are linked in, so the
# programs need no DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
