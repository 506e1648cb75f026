# The Windows installer Velmoor-<version>-win64.exe, made by makensis from the
# template in windows/nsis: a 64-bit Unicode installer of both programs, with
# a Start-menu entry for the window and an uninstaller registered with the
# system. Run from packaging/CMakeLists.txt, so relative paths are that folder's.

# The example, so that a new user has a file to try the programs on.
install(FILES ${VELMOOR_EXAMPLE} DESTINATION examples)

# CPack takes NSIS.template.in from the module path before its own, which
# would make a 32-bit installer.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/windows/nsis)
set(CPACK_PACKAGE_FILE_NAME "Velmoor-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Velmoor")
set(CPACK_NSIS_PACKAGE_NAME "Velmoor")
set(CPACK_NSIS_DISPLAY_NAME "Velmoor")
set(CPACK_NSIS_URL_INFO_ABOUT "${CPACK_PACKAGE_HOMEPAGE_URL}")
# Read by the template (CPack hands every CPACK_ variable to it).
set(CPACK_NSIS_VELMOOR_ICON "${CMAKE_CURRENT_SOURCE_DIR}/windows/velmoor.ico")
set(CPACK_NSIS_VELMOOR_BINDIR "${CMAKE_INSTALL_BINDIR}")
if(VELMOOR_PACKAGE_HAS_WINDOW)
  set(CPACK_NSIS_VELMOOR_HAS_WINDOW 1)
else()
  set(CPACK_NSIS_VELMOOR_HAS_WINDOW 0)
endif()
