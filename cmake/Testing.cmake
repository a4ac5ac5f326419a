# zy_add_gtest(NAME SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest program, registered with CTest case by case. The label "backend" marks the
# programs that the sanitizer build runs as well.
function(zy_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zy_test_support ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  zy_warnings(${name})
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()
