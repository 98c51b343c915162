# Run by tavro_test_suites after a test program links: lists the program's
# suites and writes one add_test per suite to OUT.
string(REPLACE "|" ";" env "${ENVIRONMENT}")
set(saved_env)
foreach(e ${env})
  string(REGEX MATCH "^[^=]+" name "${e}")
  string(REGEX REPLACE "^[^=]+=" "" value "${e}")
  set(ENV{${name}} "${value}")
endforeach()
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}): ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line ${lines})
  # Suite lines start in the first column and end in a dot (a comment may
  # follow for typed and parameterised suites); test lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
get_filename_component(program_name "${PROGRAM}" NAME)
set(text "")
foreach(s ${suites})
  set(name "${program_name}:${s}")
  string(APPEND text "add_test([=[${name}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${s}.*]=] --gtest_brief=1)\n")
  # Each suite's results also go to a report of its own (REPORTS/NAME.xml),
  # from which the test scripts count the tests run.
  string(MAKE_C_IDENTIFIER "${name}" report)
  set(test_env ${env} "GTEST_OUTPUT=xml:${REPORTS}/${report}.xml")
  string(APPEND text "set_tests_properties([=[${name}]=] PROPERTIES LABELS [=[${LABEL}]=] TIMEOUT ${TIMEOUT}"
    " ENVIRONMENT [=[${test_env}]=])\n")
endforeach()
file(WRITE "${OUT}" "${text}")
