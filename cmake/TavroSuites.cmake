# Registers a test program's tests with CTest a suite at a time: each suite
# runs in a process of its own, its tests one after another, so the start of
# a large program (slow under the sanitizers) is paid once per suite, not
# once per test. Every suite keeps its own pass, fail and time in CTest's
# report, and a suite whose name is in ALONE is registered test by test.
#
#   tavro_test_suites(TARGET LABEL label [TIMEOUT s] [ENVIRONMENT var=value...])
#
# The list is read from the program itself (--gtest_list_tests) after each
# link, like gtest_discover_tests does.
function(tavro_test_suites target)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  string(REPLACE ";" "|" env "${ARG_ENVIRONMENT}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      "-DPROGRAM=$<TARGET_FILE:${target}>" "-DOUT=${list_file}" "-DLABEL=${ARG_LABEL}"
      "-DTIMEOUT=${ARG_TIMEOUT}" "-DENVIRONMENT=${env}" "-DREPORTS=${CMAKE_BINARY_DIR}/test-reports"
      -P ${TAVRO_ROOT}/cmake/TavroListSuites.cmake
    BYPRODUCTS ${list_file}
    VERBATIM)
  # Before the first link there is no list yet: an empty one.
  if(NOT EXISTS ${list_file})
    file(WRITE ${list_file} "")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${list_file})
endfunction()
