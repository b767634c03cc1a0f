# The end-to-end tests once more, against the Windows program under Wine: the same case folders,
# the same runner, another binary. On when the Windows program is built and Wine is installed
# (QV_WINDOWS_TESTS=AUTO).
find_program(QV_WINE wine)
set(QV_WINDOWS_TESTS AUTO CACHE STRING "Test the Windows program under Wine (AUTO, ON or OFF)")
if(QV_WINDOWS_TESTS STREQUAL "AUTO")
  if(QV_WINDOWS_PROGRAM AND QV_WINE)
    set(QV_WINDOWS_TESTS ON)
  else()
    message(STATUS "Windows tests off: MinGW-w64 and Wine are needed (apt-get install g++-mingw-w64-x86-64 wine wine64)")
    set(QV_WINDOWS_TESTS OFF)
  endif()
endif()
if(NOT QV_WINDOWS_TESTS)
  return()
endif()

add_dependencies(e2e_tests qv_insert_windows)
add_dependencies(fault_tests qv_insert_windows)
add_dependencies(cli_tests qv_insert_windows)
add_dependencies(patch_tests qv_insert_windows)
add_dependencies(safety_tests qv_insert_windows)
add_dependencies(dump_tests qv_insert_windows)

# Wine keeps its state in a prefix of the build's own, made once before the first test.
# A UTF-8 locale, so that Wine reads the arguments' file names as the shell wrote them. Wine's
# messages are off but for its loader's errors: a run that fails in Wine's loader, before the
# program starts (about 1 in 6,000), says so on standard error, and the runner runs it again
# (IsWineLoaderFailure in support/tool_run.h).
set(QV_WINE_ENVIRONMENT
  "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix" "WINEDEBUG=-all,err+virtual" "WINEDLLOVERRIDES=mscoree,mshtml="
  "LC_ALL=C.UTF-8")
add_test(NAME windows.wine_prefix COMMAND ${CMAKE_COMMAND} -E env ${QV_WINE_ENVIRONMENT} wineboot -i)
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP "wine;wine_bps")
# Tests that need both Wine and the independent BPS tool require wine_bps (one name: a list
# would not survive into the discovered tests' properties).
set_tests_properties(patch.install_bps PROPERTIES FIXTURES_SETUP "bps;wine_bps")

# The test's environment holds one variable: the whole command, Wine's settings included (a
# list of several would not survive into the discovered tests' properties). Standard output in
# text mode ends lines with CR LF on Windows: the runner reads the log as text.
list(JOIN QV_WINE_ENVIRONMENT " " QV_WINE_SETTINGS)
set(QV_WINDOWS_COMMAND "QV_WINDOWS_COMMAND=env ${QV_WINE_SETTINGS} wine '${QV_WINDOWS_EXE}'")
# Only the runs: the other tests of the cases read their files and run no program.
gtest_discover_tests(e2e_tests
  DISCOVERY_MODE PRE_TEST
  TEST_PREFIX windows.
  TEST_FILTER "Cases/CaseTest.Run/*"
  PROPERTIES
    ENVIRONMENT "${QV_WINDOWS_COMMAND}"
    FIXTURES_REQUIRED wine)

# The image that may not grow, for the Windows program: its C library must not report a failed
# buffered write as success.
gtest_discover_tests(fault_tests
  DISCOVERY_MODE PRE_TEST
  TEST_PREFIX windows.
  TEST_FILTER "Faults.ImageThatMayNotGrowFailsTheRun"
  PROPERTIES
    ENVIRONMENT "${QV_WINDOWS_COMMAND}"
    FIXTURES_REQUIRED wine)

# The command line of the Windows program (wide arguments, usage errors on standard error).
gtest_discover_tests(cli_tests
  DISCOVERY_MODE PRE_TEST
  TEST_PREFIX windows.
  TEST_FILTER "CommandLineRun.*:Readme.OutputExamples*"
  PROPERTIES
    ENVIRONMENT "${QV_WINDOWS_COMMAND}"
    FIXTURES_REQUIRED wine)

# The patch mode of the Windows program, each patch applied by the same independent tool.
gtest_discover_tests(patch_tests
  DISCOVERY_MODE PRE_TEST
  TEST_PREFIX windows.
  TEST_FILTER "PatchRun.*:FreeAreas.*"
  PROPERTIES
    ENVIRONMENT "${QV_WINDOWS_COMMAND}"
    FIXTURES_REQUIRED wine_bps)

# The locks and the links of the Windows program (LockFileEx, the file index), with two of its
# processes at once, and its output on a full disk.
gtest_discover_tests(safety_tests
  DISCOVERY_MODE PRE_TEST
  TEST_PREFIX windows.
  TEST_FILTER "ImageSafety.ARunHoldsTheImageLockedUntilItEnds:ImageSafety.AnImageAnEmulatorHoldsOpenIsNamedOnWindows:ImageSafety.TestGba*:ImageSafety.OutputThatCannotBeWrittenFailsEveryMode"
  PROPERTIES
    ENVIRONMENT "${QV_WINDOWS_COMMAND}"
    FIXTURES_REQUIRED wine)

# The dump mode of the Windows program: its cases, its names and files, and its round trip.
gtest_discover_tests(dump_tests
  DISCOVERY_MODE PRE_TEST
  TEST_PREFIX windows.
  TEST_FILTER "Cases/DumpCases.*:DumpRun.*:DumpRoundTrip.*"
  PROPERTIES
    ENVIRONMENT "${QV_WINDOWS_COMMAND}"
    FIXTURES_REQUIRED wine)
