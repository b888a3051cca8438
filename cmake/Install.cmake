# Installation in the GNU folders and the Debian package.
#   bin/                      brevane, brevane-cloud, brevane-zip
#   share/brevane/resources/  what the programs read at run time (found relative to the binary)
#   share/applications, share/metainfo, share/icons/hicolor, share/man/man1, bash completions
include(GNUInstallDirs)

set(BREVANE_APP_ID org.brevane.Brevane)
set(brevane_dist ${PROJECT_SOURCE_DIR}/dist)

install(TARGETS brevane brevane-cloud brevane-zip brevane-pdfcheck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/brevane/resources)
# The icon font comes from npm at set-up time (scripts/setup); it is packaged, never committed.
install(FILES ${CMAKE_BINARY_DIR}/npm/node_modules/ionicons/fonts/ionicons.ttf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/brevane/resources/fonts OPTIONAL)

install(FILES ${brevane_dist}/${BREVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${brevane_dist}/${BREVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${brevane_dist}/man/brevane.1 ${brevane_dist}/man/brevane-cloud.1 ${brevane_dist}/man/brevane-zip.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(program brevane brevane-cloud brevane-zip)
  install(FILES ${brevane_dist}/completion/brevane.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

# The application icon: the scalable drawing, and the usual sizes drawn from it.
set(brevane_icon_svg ${brevane_dist}/icons/${BREVANE_APP_ID}.svg)
install(FILES ${brevane_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(brevane_icon_pngs)
  foreach(size 16 24 32 48 64 128 256 512)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${BREVANE_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${brevane_icon_svg}
      DEPENDS ${brevane_icon_svg} VERBATIM)
    list(APPEND brevane_icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(brevane_icons ALL DEPENDS ${brevane_icon_pngs})
else()
  message(STATUS "rsvg-convert not found: only the scalable icon is installed")
endif()

# cpack -G DEB: a Debian package whose library dependencies are read off the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brevane)
set(CPACK_PACKAGE_VENDOR "The Brevane developers")
set(CPACK_PACKAGE_CONTACT "The Brevane developers <team@brevane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "document browser and file manager")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "document browser and file manager
 Brevane browses the local Documents folder and a cloud drive side by side,
 opens documents in its own viewers and editors, acts on files, and serves
 the Documents folder over Wi-Fi (an upload page and a WebDAV share).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the binaries do not link but use at run time: Qt's window-system and
# picture plugins, the fonts and icons drawn, the dictionary, the desktop's
# helpers for mail and opening files.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, fonts-inter, fonts-dejavu-core, adwaita-icon-theme, hicolor-icon-theme, shared-mime-info, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary, dbus-user-session, avahi-daemon")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "apache2")
set(CPACK_STRIP_FILES ON)
include(CPack)
