# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix thread model, for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PENTRIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PENTRIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PENTRIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PENTRIX_MINGW_TRIPLET}-windres)

# Headers and libraries come from the mingw sysroot and the third-party prefix only; programs
# (juceaide, windres) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${PENTRIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The executables carry their C and C++ runtimes, so they need only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The libraries tools/windows/build-third-party.sh builds are found there too.
if(PENTRIX_THIRD_PARTY_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${PENTRIX_THIRD_PARTY_PREFIX})
endif()

# JUCE is Debian's, for the build machine: its modules are sources and its juceaide runs here.
if(NOT JUCE_DIR)
    file(GLOB PENTRIX_HOST_JUCE_DIRS /usr/lib/*/cmake/JUCE-*)
    list(GET PENTRIX_HOST_JUCE_DIRS 0 JUCE_DIR)
endif()

# Debian's mingw zlib comes as a DLL too; the static one keeps the .exe free of it.
set(ZLIB_USE_STATIC_LIBS ON)
