# The Windows build of tonegrid: a GUI-subsystem executable with the
# program's icon and version information as resources, every target
# linked statically (with mingw-w64 the C++ runtime and winpthread too),
# so that tonegrid.exe imports only Windows' own DLLs.
enable_language(RC)
# The version in four numbers, as the manifest and the version resource
# take it (with commas there).
include(${CMAKE_CURRENT_LIST_DIR}/windows-version.cmake)
windows_version(${PROJECT_VERSION} windows_version)
string(REPLACE "." "," windows_version_commas ${windows_version})
set(ICON ${PROJECT_SOURCE_DIR}/data/${app_id}.ico)
set(MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/tonegrid.manifest)
configure_file(packaging/windows/tonegrid.manifest.in ${MANIFEST} @ONLY)
configure_file(packaging/windows/tonegrid.rc.in tonegrid.rc @ONLY)
target_sources(tonegrid PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tonegrid.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/tonegrid.rc PROPERTIES
  OBJECT_DEPENDS "${ICON};${MANIFEST}")
set_target_properties(tonegrid PROPERTIES WIN32_EXECUTABLE ON)
if(MINGW)
  # The toolchain file hardens the build; a folder configured before it
  # did keeps its old flags in the cache, and would not link the hardened
  # FLTK.
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fstack-protector-strong")
    message(FATAL_ERROR "${CMAKE_BINARY_DIR} was configured without the toolchain's "
      "hardening flags: remove it and build again")
  endif()
  # No build path in the program (FLTK is built the same way by
  # packaging/windows/build-fltk).
  target_compile_options(project_options INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  target_link_options(project_options INTERFACE -static)
endif()
install(TARGETS tonegrid RUNTIME DESTINATION .)

# make dist: tonegrid-VERSION-win64.zip (the program, its licence, FLTK's,
# and a note on running it, with Windows line ends) and
# tonegrid-VERSION-x64.msi, made with wixl by packaging/windows/dist in the
# build folder, reproducibly.  The MSI's product code is derived from the
# version (a name-based UUID in the namespace of the upgrade code, which
# stays the same in every release).
set(dist tonegrid-${PROJECT_VERSION}-win64)
set(upgrade_code A3B8DE28-C586-43EF-8595-05E18B5C55E7)
# msi_wxs(VERSION WXS): the installer's source WXS for VERSION, from this
# build's files: its version in the first three numbers, as the MSI takes
# it (also set as msi_version), and its product code derived from VERSION.
function(msi_wxs version wxs)
  windows_version(${version} four)
  string(REGEX REPLACE "\\.0$" "" msi_version ${four})
  string(UUID product_code NAMESPACE ${upgrade_code} NAME ${version} TYPE SHA1 UPPER)
  configure_file(packaging/windows/tonegrid.wxs.in ${wxs} @ONLY)
  set(msi_version ${msi_version} PARENT_SCOPE)
endfunction()
configure_file(LICENSE ${dist}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
# FLTK's licence: FLTK's own install leaves it out, so packaging/windows/
# build-fltk puts its COPYING beside the CMake package; an FLTK built
# otherwise names it with FLTK_LICENSE.
set(FLTK_LICENSE ${FLTK_DIR}/../COPYING CACHE FILEPATH "FLTK's licence, COPYING in its source")
if(NOT EXISTS ${FLTK_LICENSE})
  message(FATAL_ERROR "FLTK's licence, which the zip and the MSI carry, is not at "
    "${FLTK_LICENSE}: set FLTK_LICENSE to the COPYING of the FLTK source you built")
endif()
configure_file(${FLTK_LICENSE} ${dist}/FLTK-LICENSE.txt COPYONLY)
configure_file(packaging/windows/README.txt ${dist}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${ICON} tonegrid.ico COPYONLY)
msi_wxs(${PROJECT_VERSION} tonegrid.wxs)
add_custom_target(dist
  COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/windows/dist ${CMAKE_CURRENT_BINARY_DIR}
    $<TARGET_FILE:tonegrid> ${CMAKE_STRIP} ${PROJECT_VERSION}
  DEPENDS tonegrid
  VERBATIM)

# The MSI of the next patch version (scripts/next-version's rule), made
# from this build's files with the product code that version's release
# will have, for the upgrade check (checks/msi), which installs it over
# this one: make the target next-msi after make dist.  Its version, as the
# installed programs list it, goes to next-version.
execute_process(COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/next-version ${PROJECT_VERSION}
  OUTPUT_VARIABLE next_version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "scripts/next-version ${PROJECT_VERSION}: ${failed}")
endif()
msi_wxs(${next_version} next.wxs)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/next-version "${msi_version}\n")
add_custom_target(next-msi
  COMMAND wixl -a x64 -o tonegrid-next-x64.msi next.wxs
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
