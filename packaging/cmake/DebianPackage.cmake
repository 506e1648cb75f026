# The Debian package velmoor_<version>_amd64.deb: the programs, their desktop
# integration, manual pages and the files Debian policy asks of every package.
# Run from packaging/CMakeLists.txt, so relative paths are that folder's.
find_program(VELMOOR_GZIP gzip REQUIRED)

# Manual pages and the changelog are installed compressed, as policy wants:
# gzip -9 without a name or time stamp, so that rebuilds give the same bytes.
set(velmoor_compressed "")
function(velmoor_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${VELMOOR_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}"
    VERBATIM)
  set(velmoor_compressed ${velmoor_compressed} ${output} PARENT_SCOPE)
endfunction()

set(velmoor_man_pages velmoor-tally)
if(VELMOOR_PACKAGE_HAS_WINDOW)
  list(APPEND velmoor_man_pages velmoor)
endif()
file(READ man/record-format.man VELMOOR_MAN_RECORD_FORMAT)
string(STRIP "${VELMOOR_MAN_RECORD_FORMAT}" VELMOOR_MAN_RECORD_FORMAT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS man/record-format.man)
foreach(page IN LISTS velmoor_man_pages)
  configure_file(man/${page}.1.in ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1 @ONLY)
  velmoor_gzip(${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1 ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The changelog's newest entry names the version being packaged.
file(STRINGS debian/changelog velmoor_changelog_top LIMIT_COUNT 1)
if(NOT velmoor_changelog_top MATCHES "^velmoor \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/debian/changelog starts with '${velmoor_changelog_top}'; "
    "add an entry for version ${PROJECT_VERSION}")
endif()
velmoor_gzip(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_target(velmoor-package-docs ALL DEPENDS ${velmoor_compressed})

install(FILES debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${VELMOOR_EXAMPLE} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(VELMOOR_PACKAGE_HAS_WINDOW)
  foreach(size 16 32 48 64 128 256)
    install(FILES icons/velmoor-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME velmoor.png)
  endforeach()
  install(FILES velmoor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES appstream/org.example.velmoor.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_DEBIAN_PACKAGE_NAME "velmoor")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CPACK_PACKAGE_HOMEPAGE_URL}")
# The Debian libraries the programs link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_DESCRIPTION [=[
Velmoor adds up the numbers in a text file of records. Its one window has
two panes side by side. Its Do It button loads StatesWithArea.txt from the
current directory into the left pane, writes one report line per source line
into the right pane and shows the total of the numbers. A record line is a
name, a comma and a number, with commas as thousands separators; comment
lines (starting with an asterisk), empty lines and lines without a number
are reported and not counted.

The package also holds velmoor-tally, which does the same run without a
window and prints the report, or a JSON object, for scripts and large
files.]=])
