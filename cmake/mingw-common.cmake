# Shared part of the mingw-w64 cross toolchains; the per-architecture files
# set KOLUMET_MINGW_TRIPLE and include this one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

# The posix thread model: GoogleTest needs std::mutex, which the win32
# model's libstdc++ lacks in gcc 12.  The DLL starts no threads, so it imports
# no threading library either way.
set(CMAKE_C_COMPILER ${KOLUMET_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOLUMET_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KOLUMET_MINGW_TRIPLE}-windres)

# Headers and libraries come from the mingw sysroot, programs from the build
# machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KOLUMET_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
