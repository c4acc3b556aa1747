# tavrin_add_test(<name> SOURCES <files...> LIBS <targets...> [PROPERTIES <test properties...>])
# One GoogleTest executable per area, registered with CTest test by test.
if(NOT TARGET GTest::gtest)  # the browser build brings its own
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

function(tavrin_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main tavrin_warnings)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "TAVRIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${ARG_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
endfunction()
