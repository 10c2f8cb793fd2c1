# Helpers shared by every target.

# lc_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [PROPERTIES name value ...])
# A GoogleTest program in build/bin, registered with CTest test by test, each test labelled with the
# program's name (ctest -L picks programs). PROPERTIES go to every test.
# Its main (tests/support) gives each test process a namespace and folders of its own, so tests and
# test runs never share a named object, queue, process lookup or per-user file.
function(lc_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} lc_test_main Threads::Threads)
  gtest_discover_tests(${T_NAME} WORKING_DIRECTORY ${LC_BIN_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS ${T_NAME} ${T_PROPERTIES})
endfunction()

# lc_add_bench(NAME name SOURCES a.cpp ... LIBS lib ...): built, never run by CI.
function(lc_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT LC_BUILD_BENCH)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  # The header-only helpers of the tests (temporary folders, probes, peers) serve benchmarks too.
  target_include_directories(${B_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
