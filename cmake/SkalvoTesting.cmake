# skalvo_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>])
# Builds a Qt Test executable and registers it with CTest on the offscreen
# platform, so no test needs a display. Each test has its own per-user
# configuration folder, so no test reads or writes the settings of the person
# running it.
#
# The tests' own code is built for a quick build rather than a quick run: what
# they test keeps the tree's flags, the test code is unoptimised with line
# tables only (stack traces still name file and line), a third quicker to
# build. (A precompiled header of Qt's headers was tried and made the build
# slower: loading it costs each file about what it saves.)
set(SKALVO_TEST_COMPILE_OPTIONS -O0 -g1)

function(skalvo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_options(${T_NAME} PRIVATE ${SKALVO_TEST_COMPILE_OPTIONS})
  # A test is one file; the test trees' unity build (Makefile) is for the libraries.
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests UNITY_BUILD OFF)
  skalvo_add_test_run(NAME ${T_NAME} TEST ${T_NAME} ENV ${T_ENV})
endfunction()

# skalvo_add_test_run(NAME <name> TEST <test target> [FUNCTIONS <test functions...>] [ENV <VAR=value...>])
# Runs a test of skalvo_add_test once more under another name, with only the
# given test functions and more environment, as QT_SCALE_FACTOR=2 for a
# screen of twice the pixel density.
function(skalvo_add_test_run)
  cmake_parse_arguments(T "" "NAME;TEST" "FUNCTIONS;ENV" ${ARGN})
  add_test(NAME ${T_NAME} COMMAND ${T_TEST} ${T_FUNCTIONS})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SKALVO_APP_DIR=${SKALVO_APP_DIR};SKALVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/config-home/${T_NAME};${T_ENV}"
    TIMEOUT 300)
endfunction()
