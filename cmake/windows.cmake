# The Windows build of tonegrid: a GUI-subsystem executable with the
# program's icon and version information as resources, every target
# linked statically (with mingw-w64 the C++ runtime and winpthread too),
# so that tonegrid.exe imports only Windows' own DLLs.
enable_language(RC)
set(ICON ${PROJECT_SOURCE_DIR}/data/${app_id}.ico)
configure_file(data/windows/tonegrid.rc.in tonegrid.rc @ONLY)
target_sources(tonegrid PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tonegrid.rc)
set_target_properties(tonegrid PROPERTIES WIN32_EXECUTABLE ON)
if(MINGW)
  target_link_options(project_options INTERFACE -static)
endif()
install(TARGETS tonegrid RUNTIME DESTINATION .)

# make dist: tonegrid-VERSION-win64.zip (the program, its licence, FLTK's,
# and a note on running it, with Windows line ends) and
# tonegrid-VERSION-x64.msi, built with wixl (found when make dist runs,
# which installs it), in the build folder.
set(dist tonegrid-${PROJECT_VERSION}-win64)
set(msi tonegrid-${PROJECT_VERSION}-x64.msi)
configure_file(LICENSE ${dist}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${FLTK_DIR}/../COPYING ${dist}/FLTK-LICENSE.txt COPYONLY)
configure_file(data/windows/README.txt ${dist}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${ICON} tonegrid.ico COPYONLY)
configure_file(data/windows/tonegrid.wxs.in tonegrid.wxs @ONLY)
set(staged ${CMAKE_CURRENT_BINARY_DIR}/${dist}/tonegrid.exe)
add_custom_command(OUTPUT ${staged}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tonegrid> ${staged}
  DEPENDS tonegrid)
add_custom_command(OUTPUT ${dist}.zip
  COMMAND ${CMAKE_COMMAND} -E tar cf ${dist}.zip --format=zip ${dist}
  DEPENDS ${staged}
  COMMENT "Making ${dist}.zip")
add_custom_command(OUTPUT ${msi}
  COMMAND wixl -a x64 -o ${msi} tonegrid.wxs
  DEPENDS ${staged} tonegrid.wxs
  COMMENT "Making ${msi}")
add_custom_target(dist DEPENDS ${dist}.zip ${msi})
