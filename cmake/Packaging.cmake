# What `cmake --install` lays out, and the Debian package CPack builds from it.
# Included last, so every program target exists by now.
include(GNUInstallDirs)

# The window finds its reader and tools beside itself, in bin/.
install(TARGETS quillmark quillmark-reader quillmark-dump quillmark-diff RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(QUILLMARK_DATA ${CMAKE_CURRENT_SOURCE_DIR}/data)
install(FILES ${QUILLMARK_DATA}/quillmark.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUILLMARK_DATA}/icons/quillmark.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${QUILLMARK_DATA}/icons/quillmark-64.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME quillmark.png)
# Declares text/x-galaxy for *.galaxy, so the user's text editor opens exports.
install(FILES ${QUILLMARK_DATA}/quillmark-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME quillmark.xml)

# The .deb. Its library dependencies come from dpkg-shlibdeps; the desktop,
# icon and MIME caches are refreshed by the triggers of the packages that own
# them, so no maintainer scripts are needed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VENDOR "Quillmark")
set(CPACK_PACKAGE_CONTACT "Quillmark developers <quillmark@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reference of StarCraft II Galaxy script declarations")
set(CPACK_PACKAGE_DESCRIPTION "Finds the game, reads the Galaxy declaration files out of its archive and lets map and mod authors search and read every function and constant, and open their source in a text editor.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libgit2 is loaded when a repository is first read, so dpkg-shlibdeps does
# not see it: its runtime package (libgit2-1.5 for 1.5.1) is named here.
string(REGEX MATCH "^[0-9]+\\.[0-9]+" QUILLMARK_LIBGIT2_SOVERSION "${LIBGIT2_VERSION}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgit2-${QUILLMARK_LIBGIT2_SOVERSION}")
set(CPACK_STRIP_FILES ON)
# Opening exported files goes through xdg-open; Qt's GTK 3 theme makes the
# window follow a GTK desktop's look, a dark one included.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-gtk-platformtheme")
include(CPack)
