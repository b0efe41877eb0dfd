# Run at build time by korvante_add_test_suites: lists the program's suites and writes one
# add_test per suite into CTEST_FILE. A sanitizer build runs at the lowest priority beside a
# test stage: on a loaded machine its listing may wait minutes for a core.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 600)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}${errors}")
endif()

set(properties "TIMEOUT ${TEST_TIMEOUT}")
foreach(name LABELS ENVIRONMENT RESOURCE_LOCK)
  if(NOT "${TEST_${name}}" STREQUAL "")
    string(REPLACE "|" ";" values "${TEST_${name}}")
    string(APPEND properties " ${name} [==[${values}]==]")
  endif()
endforeach()

string(REPLACE "|" ";" costs "${TEST_COSTS}")

# Suite lines start in the first column and end with "." (typed suites add "  # TypeParam = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${TEST_PREFIX}/${suite}")
    set(cost "${TEST_COST}")
    foreach(entry IN LISTS costs)
      if(entry MATCHES "^${suite}=([0-9]+)$")
        set(cost "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    set(suite_properties "${properties}")
    if(NOT "${cost}" STREQUAL "")
      string(APPEND suite_properties " COST ${cost}")
    endif()
    string(APPEND content
           "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES ${suite_properties})\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suites")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
