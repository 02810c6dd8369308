# windows_version(VERSION OUT): VERSION (1.0, 1.0.1, ...) in the four numbers
# that Windows takes for an assembly's version in the manifest and for the
# version resource, each at most 65535: 1.0 is 1.0.0.0, 1.0.1 is 1.0.1.0.
# Any other version stops the configuration.
function(windows_version version out)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)(\\.([0-9]+))?$")
    message(FATAL_ERROR "version ${version} is not MAJOR.MINOR or MAJOR.MINOR.PATCH")
  endif()
  set(patch "${CMAKE_MATCH_4}")
  if(patch STREQUAL "")
    set(patch 0)
  endif()
  set(four ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${patch}.0)
  string(REPLACE "." ";" parts ${four})
  foreach(part IN LISTS parts)
    if(part GREATER 65535)
      message(FATAL_ERROR "version ${version}: Windows takes no number above 65535")
    endif()
  endforeach()
  set(${out} ${four} PARENT_SCOPE)
endfunction()
