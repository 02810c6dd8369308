# Toolchain for 64-bit Windows (make ... ARCH=win64): Debian's mingw-w64
# compilers in their posix thread model (GoogleTest needs std::mutex), the
# build's programs (the unit tests among them) run through wine.  FLTK is
# found through FLTK_DIR, the CMake package of the FLTK built for it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Hardened as Debian hardens its packages, for tonegrid and for the FLTK
# that packaging/windows/build-fltk builds with this file alike: the stack protector
# everywhere (its runtime, libssp, links statically) and _FORTIFY_SOURCE in
# the optimised builds.
set(CMAKE_C_FLAGS_INIT -fstack-protector-strong)
set(CMAKE_CXX_FLAGS_INIT -fstack-protector-strong)
set(CMAKE_EXE_LINKER_FLAGS_INIT -fstack-protector-strong)
foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
  set(CMAKE_C_FLAGS_${config}_INIT -D_FORTIFY_SOURCE=2)
  set(CMAKE_CXX_FLAGS_${config}_INIT -D_FORTIFY_SOURCE=2)
endforeach()
# The runner, with the wine prefix of this build folder as its template.
set(WINE_TEMPLATE ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
