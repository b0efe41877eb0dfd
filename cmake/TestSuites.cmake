# One ctest test per GoogleTest suite: a test program's suites are listed after each build and
# every suite runs in a process of its own. Starting a test process costs more than most of our
# test cases (the program loads a few hundred shared libraries), so a process per case would
# spend most of a test run starting processes.
#
#   korvante_add_test_suites(<target> PREFIX <name> LABELS <labels...> TIMEOUT <seconds>
#                            [ENVIRONMENT <var=value...>] [RESOURCE_LOCK <locks...>]
#                            [COST <cost>] [COSTS <suite=cost...>])
#
# Test names are "<prefix>/<suite>"; `ctest -R` picks suites, the program's --gtest_filter
# picks single cases when run by hand. COST (every suite) and COSTS (single suites) are ctest's
# COST: a run starts the costliest first. A fresh build folder has no times of earlier runs, and
# without costs the long suites and a chain of suites that share a lock would start last.
set(KORVANTE_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesDiscover.cmake)

function(korvante_add_test_suites target)
  cmake_parse_arguments(ARG "" "PREFIX;TIMEOUT;COST" "LABELS;ENVIRONMENT;RESOURCE_LOCK;COSTS"
                        ${ARGN})
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  string(REPLACE ";" "|" labels "${ARG_LABELS}")
  string(REPLACE ";" "|" environment "${ARG_ENVIRONMENT}")
  string(REPLACE ";" "|" locks "${ARG_RESOURCE_LOCK}")
  string(REPLACE ";" "|" costs "${ARG_COSTS}")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${ctest_file}
    COMMAND ${CMAKE_COMMAND}
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_PREFIX=${ARG_PREFIX}"
            -D "TEST_TIMEOUT=${ARG_TIMEOUT}"
            -D "TEST_LABELS=${labels}"
            -D "TEST_ENVIRONMENT=${environment}"
            -D "TEST_RESOURCE_LOCK=${locks}"
            -D "TEST_COST=${ARG_COST}"
            -D "TEST_COSTS=${costs}"
            -D "CTEST_FILE=${ctest_file}"
            -P ${KORVANTE_TEST_SUITES_SCRIPT}
    VERBATIM)
  file(WRITE ${include_file}
       "if(EXISTS \"${ctest_file}\")\n"
       "  include(\"${ctest_file}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
