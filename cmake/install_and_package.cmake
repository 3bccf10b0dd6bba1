# Install rules and the Debian package. torvik-map is installed beside the editor; without it
# an install or a package fails before it copies anything, unless TORVIK_MAP is OFF, so that
# no package of the full name and version lacks it.
include(GNUInstallDirs)

if(TORVIK_MAP AND NOT TARGET torvik-map)
  install(CODE "message(FATAL_ERROR \"torvik-map was not built: it needs libpng, zlib and \
nlohmann-json (Debian: libpng-dev zlib1g-dev nlohmann-json3-dev). Install them and build \
again, or configure with -DTORVIK_MAP=OFF (make TORVIK_MAP=OFF) for the editor alone.\")")
endif()

set(programs torvik)
if(TARGET torvik-map)
  list(APPEND programs torvik-map)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compilers' notes of their versions (.comment) are of no use to the programs' users, and
# Debian's packages leave them out.
foreach(program ${programs})
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
    COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows this picture by its path beside it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/torvik.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(TORVIK_PACKAGE_MAINTAINER "Maintainer unset for this local build <maintainer-unset@example.org>"
  CACHE STRING "Maintainer field of the Debian package and its changelog; a release sets it")

# The manual pages and the changelog go in compressed, as Debian keeps them; gzip -n leaves
# out the time, so that the same sources make the same package.
set(compressed_dir ${PROJECT_BINARY_DIR}/compressed)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${compressed_dir}/source/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${compressed_dir}/copyright @ONLY)
set(pages torvik.1)
if(TARGET torvik-map)
  list(APPEND pages torvik-map.1)
endif()
set(compressed_files)
foreach(page ${pages})
  add_custom_command(OUTPUT ${compressed_dir}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/${page} ${compressed_dir}/${page}
    COMMAND gzip -9nf ${compressed_dir}/${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND compressed_files ${compressed_dir}/${page}.gz)
  install(FILES ${compressed_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(OUTPUT ${compressed_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${compressed_dir}/source/changelog ${compressed_dir}/changelog
  COMMAND gzip -9nf ${compressed_dir}/changelog
  DEPENDS ${compressed_dir}/source/changelog VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${compressed_files} ${compressed_dir}/changelog.gz)
install(FILES ${compressed_dir}/changelog.gz ${compressed_dir}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# dpkg-shlibdeps finds the libraries that the binaries link. The font that torvik-map draws
# its PNG glyphs with is opened at run time and only suggested: render names its package when
# it is missing, and the package that holds it asks for a keyboard layout as it installs.
set(TORVIK_MAP_FONT_PACKAGE "" CACHE STRING
  "Debian package of the font that torvik-map reads at run time")

# The terminfo library is loaded by its soname at run time, out of dpkg-shlibdeps' sight: the
# package depends on it as the shlibs file of the library's package says, as dpkg-shlibdeps
# would for a linked library.
set(TORVIK_TERMINFO_DEPENDS "" CACHE STRING
  "Debian dependency on the terminfo library that the programs load; empty: found with dpkg")
set(terminfo_depends "${TORVIK_TERMINFO_DEPENDS}")
find_program(DPKG_QUERY dpkg-query)
if(NOT terminfo_depends AND DPKG_QUERY AND TERMINFO_SONAME MATCHES "^(.+)\\.so\\.(.+)$")
  set(shlibs_entry "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ")
  get_filename_component(library_folder ${TERMINFO_LIBRARY} REALPATH)
  get_filename_component(library_folder ${library_folder} DIRECTORY)
  get_filename_component(library_folder ${library_folder} NAME)
  execute_process(COMMAND ${DPKG_QUERY} -S "*/${library_folder}/${TERMINFO_SONAME}"
    OUTPUT_VARIABLE owners ERROR_QUIET)
  if(owners MATCHES "^([^ ,]+): ")
    execute_process(COMMAND ${DPKG_QUERY} --control-show ${CMAKE_MATCH_1} shlibs
      OUTPUT_VARIABLE shlibs ERROR_QUIET)
    string(REPLACE "\n" ";" shlibs "${shlibs}")
    foreach(line ${shlibs})
      string(FIND "${line}" "${shlibs_entry}" at)
      if(at EQUAL 0)
        string(LENGTH "${shlibs_entry}" length)
        string(SUBSTRING "${line}" ${length} -1 terminfo_depends)
        break()
      endif()
    endforeach()
  endif()
endif()
if(terminfo_depends)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${terminfo_depends}")
else()
  message(WARNING "The package does not depend on the terminfo library ${TERMINFO_SONAME}, "
    "which the programs load: set TORVIK_TERMINFO_DEPENDS")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode level editor for a maze game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "torvik edits the level of a maze game on a 40x25 character screen in a
terminal: a cursor inside a frame places walls, dots and faces, and Esc saves
the level to level.map, a plain text file of 1,056 numbers.
.
torvik-map shows, checks, renders to PNG or SVG, compares and converts those
files to and from JSON, reading each with the editor's own loader, and serves
as a textconv and difftool for git.")
set(CPACK_PACKAGE_CONTACT "${TORVIK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET torvik-map)
  if(TORVIK_MAP_FONT_PACKAGE)
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "${TORVIK_MAP_FONT_PACKAGE}")
  else()
    message(WARNING "The package does not name the font that torvik-map reads: "
      "set TORVIK_MAP_FONT_PACKAGE")
  endif()
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_time.cmake)
set(CPACK_TORVIK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
