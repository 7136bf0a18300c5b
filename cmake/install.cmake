# Installing the game on a Linux desktop, and its Debian package (cpack -G DEB):
#   bin/dorvik, bin/dorvik-server (when the server is built), share/dorvik/assets/ (found by
#   the game relative to bin/), a desktop entry, icons in the hicolor theme (drawn from the
#   game's art at build time) and AppStream metainfo, so the game shows in the menus.
include(GNUInstallDirs)

set(DORVIK_APP_ID games.dorvik.Dorvik)
set(DORVIK_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(DORVIK_ICON_WORK ${CMAKE_BINARY_DIR}/packaging/icons)
set(DORVIK_ICON_SIZES 16 24 32 48 64 128 256 512)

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
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(dorvik_icons ALL DEPENDS ${icon_pngs})
add_dependencies(dorvik_icons dorvik_assets)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(TARGETS dorvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/dorvik/assets
  PATTERN CMakeFiles EXCLUDE
  PATTERN work EXCLUDE
  PATTERN Makefile EXCLUDE
  PATTERN "*.cmake" EXCLUDE
  PATTERN "*.ninja" EXCLUDE)
install(FILES ${DORVIK_PACKAGING}/${DORVIK_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DORVIK_PACKAGING}/${DORVIK_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The server is another part's target and may be defined after this file is read.
function(dorvik_install_server)
  if(TARGET dorvik-server)
    install(TARGETS dorvik-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dorvik_install_server)

set(CPACK_PACKAGE_NAME dorvik)
set(CPACK_PACKAGE_VENDOR "Dorvik")
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "One-button space flyer: tap to fly, collect coins, free twenty friends")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Dorvik developers <support@dorvik.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The text needs a font with Latin and Hangul, found through fontconfig.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-nanum")
include(CPack)
