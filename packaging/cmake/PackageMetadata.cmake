# What every package says about Velmoor, whatever the system.
set(CPACK_PACKAGE_NAME "Velmoor")
set(CPACK_PACKAGE_VENDOR "The Velmoor developers")
set(CPACK_PACKAGE_CONTACT "The Velmoor developers <velmoor@example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "add up the numbers of the records in a text file")
# Placeholder: the project has no public home yet.
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velmoor.example.org/")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Velmoor")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

# The window program is built where its widget set is available; the packages
# hold whichever programs the build makes.
if(TARGET velmoor)
  set(VELMOOR_PACKAGE_HAS_WINDOW ON)
else()
  set(VELMOOR_PACKAGE_HAS_WINDOW OFF)
  message(STATUS "Packages: no window program in this build; they hold velmoor-tally only")
endif()

# The shipped example goes with every package.
set(VELMOOR_EXAMPLE "${PROJECT_SOURCE_DIR}/examples/StatesWithArea.txt")
