# How the test programs become CTest tests. In a native build each GoogleTest
# case is a test of its own. In the cross build for Windows every program runs
# under Wine (see tests/wine); a program is then one test, so that Wine starts
# a few times per run rather than once per case, and every such test needs the
# Wine prefix of the run (the fixture "wine").
# What turns a path of the build machine into one that the test programs can
# open; under Wine the build machine's root is drive Z:.
set(VELMOOR_TEST_PATH_PREFIX "")
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(VELMOOR_TEST_PATH_PREFIX "Z:")
  include(${PROJECT_SOURCE_DIR}/tests/wine/wine.cmake)
endif()

# Marks tests that run a program of the build; on the Windows build they need Wine.
function(velmoor_runs_build_programs)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()

# velmoor_add_gtests(TARGET PREFIX [FILTER pattern] [NAME name] [PROPERTIES ...])
# NAME names the single test of a Windows build (default: PREFIX).
function(velmoor_add_gtests target prefix)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FILTER;NAME" "PROPERTIES")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    if(NOT arg_NAME)
      set(arg_NAME ${prefix})
    endif()
    set(filter "")
    if(arg_FILTER)
      set(filter "--gtest_filter=${arg_FILTER}")
    endif()
    # Each program reports its cases to gtest-results/, where scripts/test
    # finds the cases that skipped.
    add_test(NAME ${arg_NAME} COMMAND ${target} ${filter} --gtest_brief=1
      --gtest_output=xml:${VELMOOR_TEST_PATH_PREFIX}${CMAKE_BINARY_DIR}/gtest-results/${arg_NAME}.xml)
    if(arg_PROPERTIES)
      set_tests_properties(${arg_NAME} PROPERTIES ${arg_PROPERTIES})
    endif()
    velmoor_runs_build_programs(${arg_NAME})
  else()
    set(filter_args "")
    if(arg_FILTER)
      set(filter_args TEST_FILTER "${arg_FILTER}")
    endif()
    set(property_args "")
    if(arg_PROPERTIES)
      set(property_args PROPERTIES ${arg_PROPERTIES})
    endif()
    # NO_PRETTY_VALUES: a case with a value is named by its index, as a value
    # printed as bytes would carry addresses that change from run to run.
    # Listing the cases takes a moment, but a busy machine can hold a program
    # up for many seconds: the discovery's deadline is far above that.
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}." ${filter_args} DISCOVERY_TIMEOUT 300 NO_PRETTY_VALUES
      ${property_args})
  endif()
endfunction()
