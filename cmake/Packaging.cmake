# `make package` (the package target): Debian packages of what `install`
# installs, under /usr, split by the libraries they need:
#   wavemovie         the two programs, the terminal display module and the
#                     compressed manual pages; it needs no SDL2 or X11 and
#                     works alone, on the terminal or with no display;
#   wavemovie-window  the window display module (SDL2, X11), for both.
# Their dependencies come from the shared libraries the programs and modules
# use (dpkg-shlibdeps, in cmake/PackageStage.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "maintainers <maintainers@users.noreply.c-seed-0bce0106.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# What only the packages hold, added to each as it is staged: its copyright
# file, the changelog (gzip -9n, as Debian keeps it) and lintian overrides,
# from packaging/. The changelog's newest entry is this version.
set(CPACK_WAVEMOVIE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
file(STRINGS ${CPACK_WAVEMOVIE_PACKAGING_DIR}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins '${newest}', not an entry for ${PROJECT_NAME} ${PROJECT_VERSION}: "
                      "add one for this version")
endif()

# Components, grouped into packages: the programs and their pages (the
# default component), and one component per display module.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENT_PROGRAMS_GROUP main)
set(CPACK_COMPONENT_TERMINAL_DISPLAY_GROUP main)
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_DEBIAN_MAIN_DESCRIPTION
  "rasterized movie of a travelling wave, and its viewer
wavemovie draws ten frames of a cosine wave travelling to the right in an
emulated EGA or Hercules graphics mode, showing them on the terminal as they
are drawn, and stores each frame's video memory raw in a movie file.
kinevue plays such movie files, one or several joined, on the terminal, with
keys to pause, step and change the speed; it converts them to an animated GIF
or to PNG pictures, and saves several as one movie.
Both show in a window of their own with the package ${WAVEMOVIE_WINDOW_PACKAGE}.")
if(TARGET wm_display_window)
  set(CPACK_COMPONENT_WINDOW_DISPLAY_GROUP window)
  set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME ${WAVEMOVIE_WINDOW_PACKAGE})
  set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "window display for wavemovie and kinevue
The display module that shows wavemovie's frames as they are drawn, and the
movies that kinevue plays, in a window on the desktop (SDL2, X11). Without
it both programs show on the terminal.")
  # The module is of no use without the programs of the same build.
  set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "${PROJECT_NAME} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_MAIN_PACKAGE_SUGGESTS ${WAVEMOVIE_WINDOW_PACKAGE})
endif()
# Stripping, those files and the dependencies are done on the staged files
# before they are packed (cmake/PackageStage.cmake), not by CPack's own steps.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStage.cmake)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_STRIP_FILES OFF)
include(CPack)
