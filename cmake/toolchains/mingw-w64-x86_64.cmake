# Cross-builds 64-bit Windows programs with Debian's mingw-w64 compilers. The
# -posix variants are used because only they have std::thread and std::mutex.
# The C and C++ runtimes are linked in statically, so the programs need no DLL
# that Windows does not ship.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMOOR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMOOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMOOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMOOR_MINGW_TRIPLE}-windres)

# Look for libraries and headers in the mingw-w64 sysroot only; programs (such
# as an emulator) are still found on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELMOOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Copies of unknown size are made inline when they are short and left to the
# runtime's memmove only when long: the system runtime copies short runs with
# string instructions, which made copying each line's bytes into the panes
# about a quarter of "Do It" under Wine.
set(CMAKE_C_FLAGS_INIT "-minline-stringops-dynamically")
set(CMAKE_CXX_FLAGS_INIT "-minline-stringops-dynamically")
