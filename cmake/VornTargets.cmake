# One shared library per folder: every .cpp below the folder except those in
# tests/ belongs to it. Tests in <folder>/tests/*_test.cpp form one GoogleTest
# executable registered with CTest.

function(vorn_add_library target folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
  list(FILTER _src EXCLUDE REGEX "/${folder}/tests/")
  if(NOT _src)
    set(_stub "${CMAKE_BINARY_DIR}/${target}_empty.cpp")
    file(WRITE "${_stub}" "// intentionally empty\n")
    set(_src "${_stub}")
  endif()
  add_library(${target} SHARED ${_src})
  target_include_directories(${target} PUBLIC
    "${CMAKE_SOURCE_DIR}" ${OpenCASCADE_INCLUDE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS} Threads::Threads)
  target_compile_options(${target} PRIVATE -Wall -Wno-unused-parameter -Wno-deprecated-declarations)
  install(TARGETS ${target} LIBRARY DESTINATION "${VORN_LIB_INSTALL_DIR}")
endfunction()

function(vorn_add_tests target folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  if(NOT VORN_BUILD_TESTS)
    return()
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/tests/*.cpp")
  if(NOT _tests)
    return()
  endif()
  add_executable(${target} ${_tests})
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  target_compile_options(${target} PRIVATE -Wno-deprecated-declarations)
  target_compile_definitions(${target} PRIVATE
    VORN_STEP_DATA_DIR="${VORN_STEP_DATA_DIR}"
    VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" TIMEOUT 1800)
endfunction()
