# Running the Windows build's tests under Wine: the emulator CTest puts in
# front of every Windows program, and the prefix each test run makes afresh.
find_program(VELMOOR_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VELMOOR_WINE NAMES wine64 wine REQUIRED)
set(VELMOOR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-scratch/prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# The setup and cleanup of the fixture "wine" that every Windows test needs.
function(velmoor_wine_fixture)
  add_test(NAME wine.prefix.start COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/prefix.sh start ${VELMOOR_WINE_PREFIX})
  add_test(NAME wine.prefix.stop COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/prefix.sh stop ${VELMOOR_WINE_PREFIX})
  set_tests_properties(wine.prefix.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300
                       ENVIRONMENT "VELMOOR_WINE=${VELMOOR_WINE}")
  set_tests_properties(wine.prefix.stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()
