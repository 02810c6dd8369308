# FLTK 1.1, 1.3 or 1.4.  Where FLTK 1.4's own CMake package is given
# (FLTK_DIR, or a prefix in CMAKE_PREFIX_PATH that holds one), as for an
# FLTK built with its CMake (the Windows build's, or one on Windows
# itself), it comes from there; a FLTK_DIR that holds none stops the
# configure (the CMake packages of earlier FLTKs define other targets, and
# their fltk-config builds them).  Otherwise it is found through the
# fltk-config script that every FLTK 1.x installs (Debian's CMake package
# files need programs and headers that a plain -dev install lacks).  Point
# FLTK_CONFIG at another fltk-config to build against another FLTK.  A
# cross build takes the target's own script first, named like its
# compiler by the target's GNU type (Debian's plain fltk-config answers
# for the build machine's architecture).
# Defines the imported target fltk::fltk, FLTK_VERSION and FLTK_XFT, which
# says whether FLTK draws its text with Xft (FLTK 1.3 and 1.1 on X11; 1.4
# draws it with pango and cairo).
if(FLTK_DIR OR CMAKE_PREFIX_PATH)
  # Only where it is given: the system's own, Debian's, needs more than a
  # -dev package installs.  find_package sets FLTK_DIR to NOTFOUND where it
  # finds none.
  set(fltk_dir_given "${FLTK_DIR}")
  find_package(FLTK 1.4 CONFIG QUIET NO_CMAKE_SYSTEM_PATH NO_SYSTEM_ENVIRONMENT_PATH
    NO_CMAKE_PACKAGE_REGISTRY NO_CMAKE_SYSTEM_PACKAGE_REGISTRY)
  if(TARGET fltk::fltk)
    message(STATUS "FLTK ${FLTK_VERSION}: its CMake package in ${FLTK_DIR}")
    return()
  endif()
  if(fltk_dir_given)
    # Kept as given, so that a configure run again stops again.
    set(FLTK_DIR "${fltk_dir_given}" CACHE PATH "FLTK 1.4's CMake package" FORCE)
    message(FATAL_ERROR "FLTK_DIR is ${FLTK_DIR}, which holds no CMake package of "
      "FLTK 1.4, the only one taken; for FLTK 1.3 or 1.1, unset FLTK_DIR and set "
      "FLTK_CONFIG to its fltk-config")
  endif()
endif()

set(fltk_configs fltk-config)
if(CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER MATCHES "([^/]+)-g\\+\\+[^/]*$")
  list(PREPEND fltk_configs ${CMAKE_MATCH_1}-fltk-config)
endif()
find_program(FLTK_CONFIG NAMES ${fltk_configs})
if(NOT FLTK_CONFIG)
  message(FATAL_ERROR "FLTK not found: install its development files "
    "(Debian: libfltk1.3-dev or libfltk1.4-dev), or set FLTK_CONFIG to its fltk-config")
endif()

execute_process(COMMAND "${FLTK_CONFIG}" --version
  OUTPUT_VARIABLE FLTK_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "FLTK: cannot run ${FLTK_CONFIG} (${failed})")
elseif(FLTK_VERSION VERSION_LESS 1.1 OR NOT FLTK_VERSION VERSION_LESS 2)
  message(FATAL_ERROR "FLTK '${FLTK_VERSION}' found by ${FLTK_CONFIG}; "
    "tonegrid needs FLTK 1.1 or a later 1.x release")
endif()

execute_process(COMMAND "${FLTK_CONFIG}" --cxxflags
  OUTPUT_VARIABLE cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${FLTK_CONFIG}" --libs
  OUTPUT_VARIABLE static_lib OUTPUT_STRIP_TRAILING_WHITESPACE)

# The include folders that exist (1.3's list names cairo's, which may not)
# and the definitions; the shared library beside the static one it names.
set(fltk_includes "")
set(fltk_defines "")
separate_arguments(cxxflags UNIX_COMMAND "${cxxflags}")
foreach(flag IN LISTS cxxflags)
  if(flag MATCHES "^-I(.+)")
    if(IS_DIRECTORY "${CMAKE_MATCH_1}")
      list(APPEND fltk_includes "${CMAKE_MATCH_1}")
    endif()
  elseif(flag MATCHES "^-D(.+)")
    list(APPEND fltk_defines "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES fltk_includes)
get_filename_component(lib_dir "${static_lib}" DIRECTORY)
# Found anew at each configure, so that it is always FLTK_CONFIG's own.
unset(FLTK_LIBRARY CACHE)
find_library(FLTK_LIBRARY NAMES fltk HINTS "${lib_dir}")
if(NOT FLTK_LIBRARY)
  message(FATAL_ERROR "FLTK ${FLTK_VERSION}: no libfltk beside ${static_lib}")
endif()
# The library's own list of the libraries it needs names Xft's.
file(STRINGS "${FLTK_LIBRARY}" xft LIMIT_COUNT 1 REGEX "^libXft\\.so")
set(FLTK_XFT OFF)
if(xft AND FLTK_VERSION VERSION_LESS 1.4)
  set(FLTK_XFT ON)
endif()
message(STATUS "FLTK ${FLTK_VERSION}: ${FLTK_LIBRARY}")

add_library(fltk::fltk INTERFACE IMPORTED)
target_include_directories(fltk::fltk SYSTEM INTERFACE ${fltk_includes})
target_compile_definitions(fltk::fltk INTERFACE ${fltk_defines})
target_link_libraries(fltk::fltk INTERFACE "${FLTK_LIBRARY}")
