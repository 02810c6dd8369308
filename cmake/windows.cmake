# The Windows build of tonegrid: a GUI-subsystem executable with the
# program's icon and version information as resources, every target
# linked statically (the C++ runtime and winpthread too), so that
# tonegrid.exe imports only Windows' own DLLs.
enable_language(RC)
set(ICON ${PROJECT_SOURCE_DIR}/data/${app_id}.ico)
configure_file(data/windows/tonegrid.rc.in tonegrid.rc @ONLY)
target_sources(tonegrid PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tonegrid.rc)
set_target_properties(tonegrid PROPERTIES WIN32_EXECUTABLE ON)
target_link_options(project_options INTERFACE -static)
install(TARGETS tonegrid RUNTIME DESTINATION .)
