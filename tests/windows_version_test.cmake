# windows_version against a table: every version in Windows' four numbers.
#   cmake -P windows_version_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/windows-version.cmake)
set(cases "1.0 1.0.0.0" "1.0.1 1.0.1.0" "2.3.4 2.3.4.0" "10.20 10.20.0.0" "65535.0.65535 65535.0.65535.0")
foreach(case IN LISTS cases)
  separate_arguments(case)
  list(GET case 0 version)
  list(GET case 1 expected)
  windows_version(${version} got)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "windows_version(${version}) gave ${got}, not ${expected}")
  endif()
  message(STATUS "${version} -> ${got}")
endforeach()
