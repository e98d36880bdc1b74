# What `cmake --install` puts under the prefix: the game, its menu entry, its icon in
# the hicolor theme, its AppStream description and its manual page. Nothing else,
# since the game reads and writes no files of its own.
#
# The executable goes to CMAKE_INSTALL_BINDIR, which this project defaults to "games"
# (see the top CMakeLists.txt): /usr/games and /usr/local/games are where Debian and
# the FHS keep games, and both are on Debian's default PATH.

find_program(GZIP gzip REQUIRED)

set(BRONDAVI_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(BRONDAVI_METAINFO_ID org.example.brondavi)
set(BRONDAVI_MAN_GZ ${PROJECT_BINARY_DIR}/data/brondavi.6.gz)

# Manual pages are installed compressed, as man-db reads them and Debian wants them;
# -n keeps the file name and time out of the archive, so each build gives the same bytes.
add_custom_command(
  OUTPUT ${BRONDAVI_MAN_GZ}
  COMMAND ${CMAKE_COMMAND} -E copy ${BRONDAVI_DATA_DIR}/brondavi.6 ${PROJECT_BINARY_DIR}/data/brondavi.6
  COMMAND ${GZIP} -9nf ${PROJECT_BINARY_DIR}/data/brondavi.6
  DEPENDS ${BRONDAVI_DATA_DIR}/brondavi.6
  COMMENT "Compressing the manual page")
add_custom_target(manpage ALL DEPENDS ${BRONDAVI_MAN_GZ})

install(TARGETS brondavi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${BRONDAVI_DATA_DIR}/brondavi.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The theme's icons are the very files the resource bundle embeds, drawn by paw-icon.
foreach(size IN LISTS BRONDAVI_ICON_SIZES)
  install(FILES ${BRONDAVI_ICON_DIR}/brondavi-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME brondavi.png)
endforeach()
install(FILES ${BRONDAVI_DATA_DIR}/${BRONDAVI_METAINFO_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${BRONDAVI_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
