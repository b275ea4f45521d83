find_package(GTest REQUIRED)
include(GoogleTest)

# tarnwick_add_test(NAME <exe> LABEL <unit|io|gui|feeds> SOURCES ... LIBS ... [QT core|gui|widgets])
# One GoogleTest program; every test in it carries the label. QT picks the test main that
# creates the matching Qt application object (offscreen platform for gui).
function(tarnwick_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;QT;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  # A listed source that is missing (renamed, or never added) stops the configuration: a test file
  # must never leave its suite quietly.
  foreach(src IN LISTS T_SOURCES)
    if(IS_ABSOLUTE ${src})
      set(path ${src})
    else()
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${T_NAME}: the listed source ${src} does not exist")
    endif()
  endforeach()
  add_executable(${T_NAME} ${T_SOURCES})
  # Its own functions by name in the backtrace a crashing test prints (tests/support/QtTestMain.cpp).
  set_target_properties(${T_NAME} PROPERTIES ENABLE_EXPORTS ON)
  if(T_QT STREQUAL "core")
    target_link_libraries(${T_NAME} PRIVATE tarnwick_testmain_core)
  elseif(T_QT STREQUAL "gui")
    target_link_libraries(${T_NAME} PRIVATE tarnwick_testmain_gui)
  elseif(T_QT STREQUAL "widgets")
    target_link_libraries(${T_NAME} PRIVATE tarnwick_testmain_widgets)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock tarnwick_test_support)
  # tests-<label> builds every program of one label (CI builds only unit and io under the sanitizers).
  if(NOT TARGET tests-${T_LABEL})
    add_custom_target(tests-${T_LABEL})
  endif()
  add_dependencies(tests-${T_LABEL} ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # A suite named ...Child is the second process of another test (run by it, pointed at its
  # files); on its own it has nothing to do, so it is left out of the list.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "-*Child.*"
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARNWICK_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()
