# REPAIR_DEBIAN_ARCH: the Debian name of the architecture the program is built
# for (amd64, arm64, i386, ...), which the package and the hardening flags are
# made for. It comes from the compiler, so a cross build needs no toolchain
# file of ours: Debian's tools pass only CMAKE_SYSTEM_NAME,
# CMAKE_SYSTEM_PROCESSOR and the cross compilers. dpkg-architecture maps the
# compiler's GNU type (its multiarch directory, else -dumpmachine) to the
# name. Empty where dpkg-architecture is missing or knows no such type;
# only making a package or hardening a build needs it, and each says so then.
set(REPAIR_DEBIAN_ARCH "")
find_program(REPAIR_DPKG_ARCHITECTURE dpkg-architecture)
set(repair_gnu_type "${CMAKE_CXX_LIBRARY_ARCHITECTURE}")
if(repair_gnu_type STREQUAL "")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE repair_gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(REPAIR_DPKG_ARCHITECTURE AND NOT repair_gnu_type STREQUAL "")
  # -f: the compiler decides, not a DEB_HOST_ARCH left in the environment.
  execute_process(COMMAND ${REPAIR_DPKG_ARCHITECTURE} -f -t ${repair_gnu_type} -q DEB_HOST_ARCH
                  OUTPUT_VARIABLE REPAIR_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE repair_arch_status ERROR_QUIET)
  if(NOT repair_arch_status EQUAL 0)
    set(REPAIR_DEBIAN_ARCH "")
  endif()
endif()
if(REPAIR_DEBIAN_ARCH STREQUAL "")
  message(STATUS "Debian architecture of the target: unknown (compiler type '${repair_gnu_type}')")
else()
  message(STATUS "Debian architecture of the target: ${REPAIR_DEBIAN_ARCH}")
endif()
