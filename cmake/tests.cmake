# Unit tests: one GoogleTest binary per area. Linux lists every test case with ctest; the Windows
# build runs each binary as one ctest entry through scripts/wine-exec (a Wine prefix per binary).
# PROPERTIES are further ctest properties (FIXTURES_REQUIRED and the like).
enable_testing()
include(GoogleTest)
if(WIN32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-exec)
endif()

function(qh_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qh_gtest)
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "${T_ENV}" ${T_PROPERTIES})
  else()
    # The discovered tests get their properties through two rounds of list splitting (the
    # build rule, then the generated script): an ENVIRONMENT list keeps its items only with its
    # separators escaped for both.
    string(REPLACE ";" [[\\\\\\\\;]] env "${T_ENV}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 120 ENVIRONMENT "${env}" ${T_PROPERTIES})
  endif()
endfunction()
