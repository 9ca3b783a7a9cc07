# `make package` (the package target): a Debian package of what `install`
# installs, under /usr: the two programs, the display modules in
# lib/wavemovie and the compressed manual pages. Its dependencies come from
# the shared libraries the programs and modules use (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wavemovie)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "maintainers <maintainers@users.noreply.c-seed-0bce0106.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rasterized movie of a travelling wave, and its viewer")
set(CPACK_PACKAGE_DESCRIPTION
  "wavemovie draws ten frames of a cosine wave travelling to the right in an
emulated EGA or Hercules graphics mode, showing them as they are drawn in a
window or on the terminal, and stores each frame's video memory raw in a
movie file.
kinevue plays such movie files, one or several joined, in a window or on the
terminal, with keys to pause, step and change the speed; it converts them to
an animated GIF or to PNG pictures, and saves several as one movie.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
