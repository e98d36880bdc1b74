# `make package`: a Debian package of what cmake/Install.cmake installs, built by CPack.
# Its dependencies are not listed here: dpkg-shlibdeps reads them from the libraries
# the executable links, so they follow whatever the build linked.

set(BRONDAVI_MAINTAINER "Brondavi Team <team@brondavi.example.org>"
    CACHE STRING "Maintainer named in the Debian package")

# The GTK 3 build is a package of its own, brondavi-gtk3, beside brondavi on
# GTK 2: each can be chosen by name, and a system that has one moves to the
# other with one install. Both hold the same files (the program, its menu entry,
# its AppStream id), so each conflicts with and replaces the other, and the GTK
# 3 package provides brondavi to whatever asks for the game by that name. Both
# are built from one source, brondavi, which their changelog names.
if(BRONDAVI_GTK EQUAL 3)
  set(BRONDAVI_PACKAGE brondavi-gtk3)
  set(BRONDAVI_OTHER_PACKAGE brondavi)
  set(CPACK_DEBIAN_PACKAGE_PROVIDES brondavi)
  set(BRONDAVI_PACKAGE_TOOLKIT "\n\nThis package is the game built on GTK 3, which runs natively on Wayland\nand draws sharply on a scaled screen; brondavi is the same game on GTK 2.")
else()
  set(BRONDAVI_PACKAGE brondavi)
  set(BRONDAVI_OTHER_PACKAGE brondavi-gtk3)
  set(BRONDAVI_PACKAGE_TOOLKIT "\n\nThis package is the game built on GTK 2; brondavi-gtk3 is the same game\non GTK 3, which runs natively on Wayland.")
endif()
set(CPACK_DEBIAN_PACKAGE_CONFLICTS ${BRONDAVI_OTHER_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_REPLACES ${BRONDAVI_OTHER_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_SOURCE brondavi)

# A Debian package must carry its copyright and changelog in /usr/share/doc; they
# describe the package, not the game, so only the package gets them.
set(BRONDAVI_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/data/debian/changelog.gz)
add_custom_command(
  OUTPUT ${BRONDAVI_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E copy ${BRONDAVI_DATA_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/data/debian/changelog
  COMMAND ${GZIP} -9nf ${PROJECT_BINARY_DIR}/data/debian/changelog
  DEPENDS ${BRONDAVI_DATA_DIR}/debian/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(debian-changelog ALL DEPENDS ${BRONDAVI_CHANGELOG_GZ})
install(FILES ${BRONDAVI_DATA_DIR}/debian/copyright ${BRONDAVI_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${BRONDAVI_PACKAGE} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${BRONDAVI_PACKAGE})
set(CPACK_PACKAGE_VENDOR "${BRONDAVI_AUTHOR}")
set(CPACK_PACKAGE_CONTACT "${BRONDAVI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "typing game for learning the keyboard")
set(CPACK_PACKAGE_DESCRIPTION "\
Brondavi is a small desktop game for learning the keyboard. Capital letters
from A to Z fall down a board of eight columns, one row on every tick of the
game clock; pressing a letter's key removes it and scores a point. Every 20
points the clock runs faster. A letter that reaches the bottom ends the game,
320 points win it. F1 pauses the game and F2 resumes it.

The game's texts are in Italian.${BRONDAVI_PACKAGE_TOOLKIT}")
set(CPACK_PACKAGE_FILE_NAME ${BRONDAVI_PACKAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories as Debian has them, whatever the umask of whoever builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The package holds the default installation and, besides it, the Debian documents.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
# Two builds of one commit give the same package, byte for byte, whatever
# folder they run in and whenever: every time in the archive is the commit's
# time, unless SOURCE_DATE_EPOCH gives another (reproducible-builds.org). CPack
# reads it from its environment, which the options file below sets as CPack
# starts, so that `make package` and a bare cpack agree.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(BRONDAVI_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE BRONDAVI_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackOptions.cmake)
if(BRONDAVI_SOURCE_DATE_EPOCH)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(ENV{SOURCE_DATE_EPOCH} ${BRONDAVI_SOURCE_DATE_EPOCH})\n")
else()
  message(WARNING "no SOURCE_DATE_EPOCH and no commit time: the package will carry the time it is built")
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "")
endif()
include(CPack)
