# Installing as a Linux desktop application (`cmake --install build --prefix DIR`), and the Debian
# package made from the same rules (`make package`).
#
# The binary needs nothing else beside it at run time: the Capture One scripts, Info.json and the
# window icon are built into it. exiftool is found by the resolver the build-folder binary uses
# (beside the binary, then /usr/local/bin, then PATH), so the binary lives in a folder of its own
# with a link in bin/: in bin/ itself, Debian's /usr/bin/exiftool would pass for a bundled copy
# and win over one in /usr/local/bin.
include(GNUInstallDirs)

set(SHOTWRIGHT_INSTALL_APPDIR lib/shotwright)
install(TARGETS shotwright RUNTIME DESTINATION ${SHOTWRIGHT_INSTALL_APPDIR})
file(CREATE_LINK ../${SHOTWRIGHT_INSTALL_APPDIR}/shotwright ${CMAKE_BINARY_DIR}/shotwright-link
     SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/shotwright-link DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME shotwright)
install(FILES ${CMAKE_SOURCE_DIR}/Resources/shotwright.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Resources/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/Resources/shotwright-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME shotwright.xml)

# Software centres list the application from its AppStream entry.
set(SHOTWRIGHT_APPSTREAM_ID invalid.shotwright.Shotwright)
configure_file(${CMAKE_SOURCE_DIR}/Resources/${SHOTWRIGHT_APPSTREAM_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${SHOTWRIGHT_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${SHOTWRIGHT_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# What Debian asks of every package's documentation folder: the copyright and the changelog,
# compressed the way dpkg-deb would (no name, no time stamp), so the package builds the same
# each time.
set(SHOTWRIGHT_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/shotwright)
configure_file(${CMAKE_SOURCE_DIR}/Resources/debian/changelog.in ${CMAKE_BINARY_DIR}/changelog
               @ONLY)
find_program(SHOTWRIGHT_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                   COMMAND ${SHOTWRIGHT_GZIP} -n -9 -c ${CMAKE_BINARY_DIR}/changelog
                           > ${CMAKE_BINARY_DIR}/changelog.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/changelog VERBATIM)
add_custom_target(shotwright_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/Resources/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${SHOTWRIGHT_DOCDIR})

# Debian's triggers of shared-mime-info, desktop-file-utils and hicolor-icon-theme refresh their
# caches when the package lands, so it needs no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME shotwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Shotwright maintainers <maintainers@shotwright.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "assigns descriptive metadata to the photographs of a shoot")
# Lines of at most 80 characters, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION "Shotwright matches every image of a shoot to the rows of a CSV file\n\
by file name and writes the metadata a mapping document describes through\n\
exiftool, into the images or into XMP sidecars.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The shared libraries the binary links (Qt, ICU, ...) become dependencies through dpkg-shlibdeps;
# the program it runs is named here. Without qt6-wayland, Qt runs on Wayland through XWayland.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libimage-exiftool-perl")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
