# Cross-compiling the Windows program on Linux with MinGW-w64 (Debian: g++-mingw-w64-x86-64).
#   cmake --preset win32   (or: cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
# Tests and benchmarks are not cross-built; tests/platform/win32/wine_test.sh runs the program
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLLVANE_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triplet of the MinGW-w64 tools")

# Debian ships each compiler twice: with the win32 thread model, whose libstdc++ (GCC 12) has no
# std::thread or std::mutex, and with the posix one, which has them. The headless backend uses
# both, so the posix compilers are taken when they are there. The program is linked statically,
# so the thread library ends up inside the .exe, not beside it.
find_program(TOLLVANE_MINGW_CC NAMES ${TOLLVANE_MINGW_PREFIX}-gcc-posix ${TOLLVANE_MINGW_PREFIX}-gcc REQUIRED)
find_program(TOLLVANE_MINGW_CXX NAMES ${TOLLVANE_MINGW_PREFIX}-g++-posix ${TOLLVANE_MINGW_PREFIX}-g++ REQUIRED)
find_program(TOLLVANE_MINGW_RC NAMES ${TOLLVANE_MINGW_PREFIX}-windres)
set(CMAKE_C_COMPILER ${TOLLVANE_MINGW_CC})
set(CMAKE_CXX_COMPILER ${TOLLVANE_MINGW_CXX})
if(TOLLVANE_MINGW_RC)
  set(CMAKE_RC_COMPILER ${TOLLVANE_MINGW_RC})
endif()

# Headers and libraries come from the MinGW-w64 sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TOLLVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Running a cross-built test program needs Wine.
find_program(TOLLVANE_WINE NAMES wine64 wine)
if(TOLLVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLLVANE_WINE})
endif()
