# SPDX-License-Identifier: GPL-3.0-or-later
# cpack -G ZIP packages the Windows editor: the .exe, how to start it, and the licences of
# everything compiled into it.
install(TARGETS Pentrix_MidiConfig RUNTIME DESTINATION .)
install(FILES packaging/windows/README.txt DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

# Debian's copyright files of what the .exe carries: the framework, the libraries built by
# tools/windows/build-third-party.sh, and the C and C++ runtimes linked statically.
install(DIRECTORY ${PENTRIX_THIRD_PARTY_PREFIX}/licenses/ DESTINATION licenses)
foreach(package juce-modules-source mingw-w64-x86-64-dev gcc-mingw-w64-base)
    install(FILES /usr/share/doc/${package}/copyright DESTINATION licenses/${package})
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME pentrix-midiconfig)
set(CPACK_PACKAGE_VENDOR Pentrix)
set(CPACK_PACKAGE_FILE_NAME pentrix-midiconfig-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
