# Cross-compiles for 64-bit Windows with Debian's mingw-w64: the posix thread
# model (std::thread), linked statically, so that each .exe needs no DLL
# beside the system's. Tests run under Wine through CTest's emulator.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DUVID_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DUVID_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DUVID_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DUVID_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DUVID_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread go into the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Only 64-bit programs run under Debian's wine64; its launcher is "wine".
find_program(DUVID_WINE NAMES wine64 wine DOC "Wine, which runs the cross-built tests")
if(DUVID_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DUVID_WINE})
endif()
