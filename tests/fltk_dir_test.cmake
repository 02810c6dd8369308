# A FLTK_DIR is taken when it holds FLTK 1.4's CMake package, and stops the
# configure, saying so, when it holds another FLTK's: here FLTK 1.3's, whose
# package has no version file, as FLTK 1.3 and Debian's libfltk1.3-dev
# install it.
#   cmake -DSOURCE=DIR -P fltk_dir_test.cmake (in a scratch folder)
set(fixtures "${CMAKE_CURRENT_BINARY_DIR}/fltk-packages")
file(REMOVE_RECURSE "${fixtures}")
file(WRITE "${fixtures}/1.3/FLTKConfig.cmake" "set(FLTK_VERSION 1.3.8)\n")
file(WRITE "${fixtures}/1.4/FLTKConfig.cmake"
  "set(FLTK_VERSION 1.4.3)\nadd_library(fltk::fltk INTERFACE IMPORTED)\n")
file(WRITE "${fixtures}/1.4/FLTKConfigVersion.cmake" "set(PACKAGE_VERSION 1.4.3)
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
")

# FLTK_DIR's folder, and what the configure must end with and say.
set(cases "1.4|0|FLTK 1.4.3: its CMake package in"
  "1.3|1|FLTK_DIR is [^ ]*/1.3, which holds no CMake package of FLTK 1.4")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 dir)
  list(GET case 1 expected_rc)
  list(GET case 2 expected)
  set(build "${CMAKE_CURRENT_BINARY_DIR}/fltk-dir-build")
  file(REMOVE_RECURSE "${build}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${build}" -DBUILD_TESTING=OFF
      "-DFLTK_DIR=${fixtures}/${dir}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # CMake wraps a message's lines by their length, which the path sets.
  string(REGEX REPLACE "[ \n]+" " " out "${out}")
  if(rc EQUAL 0)
    set(rc 0)
  else()
    set(rc 1)
  endif()
  if(NOT rc EQUAL expected_rc OR NOT out MATCHES "${expected}")
    message(FATAL_ERROR "FLTK_DIR=${dir}: status ${rc}, not ${expected_rc}, or no "
      "'${expected}' in: ${out}")
  endif()
  message(STATUS "FLTK_DIR=${dir}: status ${rc}, '${expected}'")
endforeach()
file(REMOVE_RECURSE "${fixtures}" "${build}")
