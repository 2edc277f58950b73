# The test binaries: each one is registered as a single CTest test, so that
# each binary creates its own databases once, and every test runs offscreen
# with a time limit and the sanitizers' options.

# The sanitizers' options for every program the build or the tests run.
# ASAN_OPTIONS: the leak check at exit walks the dynamic TLS blocks the
# Firebird engine's plugins leave, and the sanitizer of GCC 12 reads a stale
# entry among them and crashes; the static TLS and the heap are still checked.
set(PELVOR_SANITIZER_ENV
  "ASAN_OPTIONS=intercept_tls_get_addr=0"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# _pelvor_test(NAME FRAMEWORK SOURCES... LIBS ... [TIMEOUT seconds]): what both
# kinds share; FRAMEWORK is the test framework's libraries.
function(_pelvor_test name framework)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} pelvor_testsupport ${framework})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=20000;PELVOR_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;${PELVOR_SANITIZER_ENV}")
endfunction()

# pelvor_gtest(NAME SOURCES... LIBS ... [TIMEOUT seconds]): one GoogleTest binary.
function(pelvor_gtest name)
  if(PELVOR_TESTS)
    _pelvor_test(${name} "GTest::gtest;GTest::gtest_main" ${ARGN})
  endif()
endfunction()

# pelvor_qtest(NAME SOURCES... LIBS ... [TIMEOUT seconds]): one Qt Test binary
# driving windows offscreen.
function(pelvor_qtest name)
  if(PELVOR_TESTS)
    _pelvor_test(${name} Qt6::Test ${ARGN})
  endif()
endfunction()
