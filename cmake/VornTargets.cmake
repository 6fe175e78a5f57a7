# One shared library per folder: every .cpp below the folder except those in
# tests/ belongs to it. Tests in <folder>/tests/*_test.cpp form one GoogleTest
# executable per folder; each of its cases is a CTest test of its own, named
# <executable>.<Suite>.<Case>, so that `ctest -R` can pick a single case.
include(GoogleTest)

# CTest's own limit on a test is wall time, so it is set so wide that only a
# hang reaches it (a day): a test that works passes however busy the machine
# is. The tests guard their own waits by the work they watch (a child's CPU
# time, tests/python/processes.py).
set(VORN_TEST_HANG_SECONDS 86400)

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
  gtest_discover_tests(${target}
    TEST_PREFIX "${target}."
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_VALUES
    PROPERTIES TIMEOUT ${VORN_TEST_HANG_SECONDS})
endfunction()

# The Python tests: one CTest test per file tests/python/test_*.py, run by
# the interpreter the module is built for against the module in build/python.
# pytest's exit code 5 (nothing collected) fails the test like any other
# non-zero code, so an emptied file cannot pass unnoticed. A test that lacks a
# sample part skips on its own (tests/python/step_samples.py; a module-level
# skip would collect nothing and exit with 5); a file whose every test
# skipped counts as skipped in CTest, and -rs prints why. The sample folder
# the build was configured with reaches the tests as
# VORN_CONFIGURED_STEP_DATA_DIR, so that VORN_STEP_DATA_DIR in the
# environment of the run still overrides it, as it does for the C++ tests.
function(vorn_add_python_tests)
  if(NOT VORN_BUILD_TESTS)
    return()
  endif()
  file(GLOB _files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/python/test_*.py")
  foreach(_file IN LISTS _files)
    get_filename_component(_name "${_file}" NAME_WE)
    add_test(NAME pytest.${_name}
      COMMAND ${Python3_EXECUTABLE} -m pytest -q -rs -p no:cacheprovider "${_file}"
      WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
    set_tests_properties(pytest.${_name} PROPERTIES
      TIMEOUT ${VORN_TEST_HANG_SECONDS}
      SKIP_REGULAR_EXPRESSION "\n[0-9]+ skipped(, [0-9]+ warnings?)? in [0-9.]+s"
      ENVIRONMENT "PYTHONPATH=${CMAKE_BINARY_DIR}/python;VORN_CONFIGURED_STEP_DATA_DIR=${VORN_STEP_DATA_DIR};VORN_WRITE_FAULT_SHIM=$<TARGET_FILE:vorn_write_fault_shim>;VORN_KERNEL_FAULT_SHIM=$<TARGET_FILE:vorn_kernel_fault_shim>;VORN_GMSH_FAULT_SHIM=$<TARGET_FILE:vorn_gmsh_fault_shim>;VORN_GEOMKIT_TESTS=$<TARGET_FILE:geomkit_tests>")
  endforeach()
endfunction()
