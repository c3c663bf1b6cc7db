# SPDX-License-Identifier: GPL-3.0-or-later
# Installing puts the editor where a Linux desktop looks for it; cpack -G DEB packages the same.
include(GNUInstallDirs)
set(PENTRIX_APP_ID org.pentrix.MidiConfig)
install(PROGRAMS $<TARGET_FILE:Pentrix_MidiConfig> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME pentrix-midiconfig)
# install(PROGRAMS) is not stripped by --strip or by CPack as install(TARGETS) is.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pentrix-midiconfig\")
endif()")
# tools/CMakeLists.txt installs the simulated module beside the editor.
install(FILES packaging/linux/${PENTRIX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/linux/${PENTRIX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/linux/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pentrix-midiconfig)
install(FILES resources/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME ${PENTRIX_APP_ID}.png)

set(PENTRIX_PACKAGE_MAINTAINER "Pentrix <support@pentrix.invalid>" CACHE STRING "Maintainer named in the package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pentrix-midiconfig)
set(CPACK_PACKAGE_VENDOR Pentrix)
set(CPACK_PACKAGE_CONTACT ${PENTRIX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration editor for the Pentrix MIDI controller")
set(CPACK_PACKAGE_DESCRIPTION "The Pentrix module is a MIDI controller with ten buttons and nine presets.
This editor finds it on a pair of MIDI ports, shows and changes each button's
channel and CC number, sends presets to the module and asks for them, and saves
all nine presets to an XML file and loads them back.
.
pentrix-module-sim, a simulated module on MIDI ports, lets you try the editor
without the hardware.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X libraries at run time, so the linker does not see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
