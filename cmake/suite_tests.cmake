# Read by CTest (a TEST_INCLUDE_FILES script written by qrl_suite_tests): adds
# one test for each test suite of a GoogleTest program, running that suite's
# cases in one process. The suites are listed by the program itself
# (--gtest_list_tests) and kept in QRL_SUITE_LIST until the program or the
# settings change.
#
# Set by the including file: QRL_SUITE_PROGRAM, QRL_SUITE_LIST, QRL_SUITE_LABEL,
# QRL_SUITE_DIR (the tests' working folder), QRL_SUITE_ENVIRONMENT (a list of
# NAME=VALUE, may be empty).

if(NOT EXISTS "${QRL_SUITE_PROGRAM}")
  # Not built: one failing test that says so, as the per-case listing would.
  get_filename_component(program_name "${QRL_SUITE_PROGRAM}" NAME)
  add_test("${program_name}_NOT_BUILT" "${program_name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${QRL_SUITE_LIST}" OR "${QRL_SUITE_PROGRAM}" IS_NEWER_THAN "${QRL_SUITE_LIST}"
   OR "${CMAKE_PARENT_LIST_FILE}" IS_NEWER_THAN "${QRL_SUITE_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${QRL_SUITE_LIST}")
  execute_process(COMMAND "${QRL_SUITE_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${QRL_SUITE_DIR}" TIMEOUT 60
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "${QRL_SUITE_PROGRAM} --gtest_list_tests failed (${listed}):\n${listing}${listing_errors}")
  endif()
  # A suite's line starts the line and ends in a dot ("Suite." or, for
  # parameterised suites, "Prefix/Suite."); its cases follow, indented.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(text "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      # A disabled suite runs nowhere; disabled cases of other suites the
      # program itself leaves out.
      if(suite MATCHES "(^|/)DISABLED_")
        continue()
      endif()
      string(APPEND text "add_test([==[${suite}]==] [==[${QRL_SUITE_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
      string(APPEND text "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${QRL_SUITE_DIR}]==]"
        " LABELS [==[${QRL_SUITE_LABEL}]==]")
      if(QRL_SUITE_ENVIRONMENT)
        string(APPEND text " ENVIRONMENT [==[${QRL_SUITE_ENVIRONMENT}]==]")
      endif()
      string(APPEND text ")\n")
    endif()
  endforeach()
  file(WRITE "${QRL_SUITE_LIST}" "${text}")
endif()
include("${QRL_SUITE_LIST}")
