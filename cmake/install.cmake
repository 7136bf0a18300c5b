# Installing the game and the server, and their two Debian packages (cpack -G DEB):
#   game (package dorvik): games/dorvik, share/dorvik/assets/ (found by the game relative to its
#     folder), a desktop entry, icons in the hicolor theme (drawn from the game's art at build
#     time), AppStream metainfo and the manual page dorvik.6.
#   server (package dorvik-server): sbin/dorvik-server, the title content it starts from in
#     share/dorvik-server/, dorvik-server.8, a systemd unit and /etc/default/dorvik-server.
# The server's unit and settings go to absolute paths (/lib/systemd/system, /etc/default):
# a home install takes the game alone, `cmake --install build --prefix ~/.local --component game`.
include(GNUInstallDirs)

set(DORVIK_APP_ID games.dorvik.Dorvik)
set(DORVIK_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(DORVIK_PACKAGING_WORK ${CMAKE_BINARY_DIR}/packaging)
set(DORVIK_ICON_WORK ${DORVIK_PACKAGING_WORK}/icons)
set(DORVIK_ICON_SIZES 16 24 32 48 64 128 256 512)
set(DORVIK_INSTALL_GAMESDIR games CACHE STRING "Folder of the game's binary under the prefix")

# The icon, from the first character's art (generated with the other assets).
set(icon_svg ${DORVIK_ICON_WORK}/${DORVIK_APP_ID}.svg)
set(character_svg ${CMAKE_BINARY_DIR}/assets/work/svg/characters/char_0_fly_1.svg)
add_custom_command(OUTPUT ${icon_svg}
  COMMAND ${CMAKE_COMMAND} -DCHARACTER=${character_svg} -DOUT=${icon_svg}
          -P ${DORVIK_PACKAGING}/make_icon.cmake
  DEPENDS ${character_svg} ${DORVIK_PACKAGING}/make_icon.cmake
  COMMENT "Drawing the application icon"
  VERBATIM)
set(icon_pngs "")
foreach(size ${DORVIK_ICON_SIZES})
  set(png ${DORVIK_ICON_WORK}/${size}/${DORVIK_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DORVIK_ICON_WORK}/${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --format=png --output=${png} ${icon_svg}
    DEPENDS ${icon_svg}
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    COMPONENT game)
endforeach()
add_custom_target(dorvik_icons ALL DEPENDS ${icon_pngs})
add_dependencies(dorvik_icons dorvik_assets)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  COMPONENT game)

# Manual pages and changelogs, compressed the way Debian wants them (gzip -9n: no name or
# time stamp inside, so the same sources give the same package).
function(dorvik_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DORVIK_PACKAGING_WORK}/gz
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
set(gz ${DORVIK_PACKAGING_WORK}/gz)
dorvik_gzip(${DORVIK_PACKAGING}/dorvik.6 ${gz}/dorvik.6.gz)
dorvik_gzip(${DORVIK_PACKAGING}/dorvik-server.8 ${gz}/dorvik-server.8.gz)
dorvik_gzip(${DORVIK_PACKAGING}/changelog ${gz}/changelog.gz)
add_custom_target(dorvik_packaging_docs ALL
  DEPENDS ${gz}/dorvik.6.gz ${gz}/dorvik-server.8.gz ${gz}/changelog.gz)

install(TARGETS dorvik RUNTIME DESTINATION ${DORVIK_INSTALL_GAMESDIR} COMPONENT game)
install(DIRECTORY ${CMAKE_BINARY_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/dorvik/assets
  COMPONENT game
  PATTERN CMakeFiles EXCLUDE
  PATTERN work EXCLUDE
  PATTERN Makefile EXCLUDE
  PATTERN "*.cmake" EXCLUDE
  PATTERN "*.ninja" EXCLUDE)
install(FILES ${DORVIK_PACKAGING}/${DORVIK_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${DORVIK_PACKAGING}/${DORVIK_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES ${gz}/dorvik.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
foreach(component game server)
  if(component STREQUAL game)
    set(package dorvik)
  else()
    set(package dorvik-server)
  endif()
  install(FILES ${DORVIK_PACKAGING}/copyright ${gz}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# The server is another part's target and may be defined after this file is read.
function(dorvik_install_server)
  if(TARGET dorvik-server)
    install(TARGETS dorvik-server RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT server)
    install(FILES ${CMAKE_SOURCE_DIR}/assets/backend/title.json
      DESTINATION ${CMAKE_INSTALL_DATADIR}/dorvik-server COMPONENT server)
    install(FILES ${gz}/dorvik-server.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8
      COMPONENT server)
    install(FILES ${DORVIK_PACKAGING}/dorvik-server.service DESTINATION /lib/systemd/system
      COMPONENT server)
    install(FILES ${DORVIK_PACKAGING}/dorvik-server.default DESTINATION /etc/default
      RENAME dorvik-server COMPONENT server)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dorvik_install_server)

set(CPACK_PACKAGE_NAME dorvik)
set(CPACK_PACKAGE_VENDOR "Dorvik")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Dorvik developers <support@dorvik.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)

# The first line of a description is the package's summary, the rest its long description.
set(CPACK_DEBIAN_GAME_PACKAGE_NAME dorvik)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# The text needs a font with Latin and Hangul, found through fontconfig.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-nanum")
file(READ ${DORVIK_PACKAGING}/description-dorvik.txt CPACK_COMPONENT_GAME_DESCRIPTION)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME dorvik-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
file(READ ${DORVIK_PACKAGING}/description-dorvik-server.txt CPACK_COMPONENT_SERVER_DESCRIPTION)
# The settings file is the operator's: an upgrade keeps their edits.
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${DORVIK_PACKAGING}/conffiles)
include(CPack)
