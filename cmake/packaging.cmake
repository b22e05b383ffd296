# `cpack -G DEB` in a build folder makes an installable Debian package of both programs.
set(CPACK_PACKAGE_NAME "korvatelis")
set(CPACK_PACKAGE_VENDOR "Korvatelis decoder contributors")
set(CPACK_PACKAGE_CONTACT "Korvatelis decoder contributors <decoder@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Decoder for the CW telemetry beacon of the satellite Korvatelis")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "hamradio")
# Library dependencies are read off the binaries; the platform plugin that opens windows and the
# fonts the window falls back to are not linked, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/cpack_checks.cmake")
include(CPack)
