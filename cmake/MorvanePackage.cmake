# The Debian package: the program, its assets, the desktop entry, icons and
# metadata under /usr. Dependencies come from the shared-library scan of the
# installed program (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR "Tessoral")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cut a frame-exact range of a video into an animated GIF")
set(CPACK_PACKAGE_DESCRIPTION "Morvane cuts a frame-accurate range out of a video and turns it into an
animated GIF that pastes straight into a chat, a mail or a slide.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessoral <morvane@tessoral.vn>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/tessoral/morvane-releases")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The logo font and the display platform plugins (X11 and Wayland) are not linked
# libraries, so the scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-qpa-plugins, qt6-wayland")
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
