# Toolchain for another Debian architecture, TONEGRID_ARCH (arm64, armhf,
# i386, ...): Debian's cross compiler and the multiarch libraries of that
# architecture, with its programs (the tests among them) run through
# qemu-user.  The Makefile's ARCH=... sets it up.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TONEGRID_ARCH)
foreach(var GNU_TYPE GNU_CPU MULTIARCH)
  execute_process(COMMAND dpkg-architecture -a "${TONEGRID_ARCH}" -q DEB_HOST_${var}
    OUTPUT_VARIABLE host_${var} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE failed)
  if(failed OR NOT host_${var})
    message(FATAL_ERROR "dpkg-architecture knows no architecture '${TONEGRID_ARCH}'")
  endif()
endforeach()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${host_GNU_CPU})
set(CMAKE_CXX_COMPILER ${host_GNU_TYPE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${host_MULTIARCH})

# qemu's name for the CPU, where it differs from GNU's: i386 for i686,
# ppc64le for powerpc64le.
string(REGEX REPLACE "^i[3-6]86$" "i386" qemu_cpu ${host_GNU_CPU})
string(REGEX REPLACE "^powerpc64le$" "ppc64le" qemu_cpu ${qemu_cpu})
find_program(TONEGRID_EMULATOR qemu-${qemu_cpu}-static)
if(NOT TONEGRID_EMULATOR)
  message(FATAL_ERROR "no qemu-${qemu_cpu}-static (Debian: qemu-user-static)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${TONEGRID_EMULATOR})
