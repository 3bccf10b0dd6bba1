# Install rules and the Debian package. torvik-map is installed beside the editor; without it
# an install or a package fails before it copies anything, unless TORVIK_MAP is OFF, so that
# no package of the full name and version lacks it.
include(GNUInstallDirs)

if(TORVIK_MAP AND NOT TARGET torvik-map)
  install(CODE "message(FATAL_ERROR \"torvik-map was not built: it needs libpng, zlib and \
nlohmann-json (Debian: libpng-dev zlib1g-dev nlohmann-json3-dev). Install them and build \
again, or configure with -DTORVIK_MAP=OFF (make TORVIK_MAP=OFF) for the editor alone.\")")
endif()

install(TARGETS torvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/torvik.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET torvik-map)
  install(TARGETS torvik-map RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/torvik-map.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows this picture by its path beside it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/torvik.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# dpkg-shlibdeps finds the libraries that the binaries link; a file opened at run time, such
# as the font that torvik-map draws its PNG glyphs with, is known only by name.
set(TORVIK_MAP_FONT_PACKAGE "" CACHE STRING
  "Debian package of the font that torvik-map reads at run time")
set(TORVIK_PACKAGE_MAINTAINER "torvik developers <torvik@example.org>" CACHE STRING
  "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode level editor for a maze game")
set(CPACK_PACKAGE_DESCRIPTION "torvik edits the level of a maze game on a 40x25 character \
screen in a terminal: walls, dots and faces, saved to level.map.")
set(CPACK_PACKAGE_CONTACT "${TORVIK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET torvik-map)
  if(TORVIK_MAP_FONT_PACKAGE)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${TORVIK_MAP_FONT_PACKAGE}")
  else()
    message(WARNING "The package does not name the font that torvik-map reads: "
      "set TORVIK_MAP_FONT_PACKAGE")
  endif()
endif()
include(CPack)
