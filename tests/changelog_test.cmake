# changelog() against a table of changelogs: the latest source entry gives
# the version and the date, a binary-only rebuild above it changes
# neither, and a changelog without a plain version is refused.
#   cmake -P changelog_test.cmake (in a scratch folder)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/changelog.cmake")
# Each line as dpkg writes it, with its semicolon.
string(ASCII 59 semicolon)
set(by " -- The tonegrid developers <developers@tonegrid.org>  ")
set(first "tonegrid (1.0) unstable${semicolon} urgency=medium\n\n  * First.\n\n${by}Fri, 18 Dec 2026 12:00:00 +0000\n")
set(next "tonegrid (1.0.1) unstable${semicolon} urgency=medium\n\n  * Next.\n\n${by}Sat, 5 Jun 2027 09:00:00 +0000\n\n")
set(rebuild "tonegrid (1.0.1+deb12u1) bookworm${semicolon} urgency=low, binary-only=yes\n\n  * Rebuilt.\n\n${by}Mon, 7 Jun 2027 09:00:00 +0000\n\n")
set(debian "tonegrid (1.0-1) unstable${semicolon} urgency=medium\n\n  * Packaged.\n\n${by}Sat, 19 Dec 2026 12:00:00 +0000\n\n")

set(file "${CMAKE_CURRENT_BINARY_DIR}/changelog")
set(cases "first|1.0 2026-12-18" "next,first|1.0.1 2027-06-05" "rebuild,next,first|1.0.1 2027-06-05")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 entries)
  list(GET case 1 expected)
  string(REPLACE "," ";" entries "${entries}")
  set(text "")
  foreach(entry IN LISTS entries)
    string(APPEND text "${${entry}}")
  endforeach()
  file(WRITE "${file}" "${text}")
  changelog("${file}")
  if(NOT "${changelog_version} ${changelog_date}" STREQUAL expected)
    message(FATAL_ERROR "changelog(${entries}) gave '${changelog_version} ${changelog_date}', not '${expected}'")
  endif()
  message(STATUS "${entries} -> ${expected}")
endforeach()

# Refused: a Debian revision, and a changelog of rebuilds alone.
foreach(bad debian rebuild)
  file(WRITE "${file}" "${${bad}}")
  file(WRITE "${file}.cmake" "include(\"${CMAKE_CURRENT_LIST_DIR}/../cmake/changelog.cmake\")\nchangelog(\"${file}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P "${file}.cmake" RESULT_VARIABLE rc ERROR_VARIABLE err)
  # CMake wraps a message's lines by their length, which the path sets.
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(rc EQUAL 0 OR NOT err MATCHES "no version in its latest source entry")
    message(FATAL_ERROR "changelog(${bad}) was not refused: status ${rc}, '${err}'")
  endif()
  message(STATUS "${bad} -> refused")
endforeach()
