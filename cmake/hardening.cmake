# REPAIR_HARDENING: the hardening Debian builds its packages with, for the
# target architecture (REPAIR_DEBIAN_ARCH), on every target. The flags are
# what dpkg-buildflags gives with DEB_BUILD_MAINT_OPTIONS=hardening=+all
# beyond what it gives with hardening=-all: on amd64 the stack protector,
# fortified libc calls, format checks, read-only relocations and immediate
# binding; PIE is the compiler's default there. The rest of its output (-g,
# -O2, the file prefix map) is left to the build type, so that a hardened
# Release build differs from a plain one by the hardening alone.
#
# A distribution's build needs none of this: it passes its own flags in
# CFLAGS, CXXFLAGS and LDFLAGS, which CMake takes as they are.
if(NOT REPAIR_HARDENING)
  return()
endif()
if(REPAIR_DEBIAN_ARCH STREQUAL "")
  message(FATAL_ERROR "REPAIR_HARDENING needs the target's Debian architecture, which dpkg-architecture "
                      "(package dpkg-dev) could not tell from the compiler '${CMAKE_CXX_COMPILER}'")
endif()
find_program(REPAIR_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

# repair_buildflags(<variable> <flag> <features>): dpkg-buildflags --get <flag>
# for the target with hardening=<features>, as a list. The DEB_*_SET/APPEND
# variables a caller may have set apply alike to both calls and fall out of
# the difference.
function(repair_buildflags variable flag features)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${REPAIR_DEBIAN_ARCH}
            DEB_BUILD_MAINT_OPTIONS=hardening=${features} ${REPAIR_DPKG_BUILDFLAGS} --get ${flag}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(value UNIX_COMMAND "${value}")
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

function(repair_hardening_flags variable flag)
  repair_buildflags(hardened ${flag} +all)
  repair_buildflags(plain ${flag} -all)
  list(REMOVE_ITEM hardened ${plain})
  set(${variable} "${hardened}" PARENT_SCOPE)
endfunction()

repair_hardening_flags(repair_hardening_cppflags CPPFLAGS)
repair_hardening_flags(repair_hardening_cflags CFLAGS)
repair_hardening_flags(repair_hardening_cxxflags CXXFLAGS)
repair_hardening_flags(repair_hardening_ldflags LDFLAGS)

# dpkg 1.22 (Debian 13) added two features that hardening=+all turns on:
# stackclash, -fstack-clash-protection on amd64, arm64, armhf and armel, and
# branch, -fcf-protection on amd64 and -mbranch-protection=standard on arm64.
# An older dpkg-buildflags knows neither; its build gets the same flags here,
# so that the package is hardened alike whichever dpkg the machine has.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${REPAIR_DEBIAN_ARCH} DEB_BUILD_MAINT_OPTIONS=hardening=+all
          ${REPAIR_DPKG_BUILDFLAGS} --query-features hardening
  OUTPUT_VARIABLE repair_features COMMAND_ERROR_IS_FATAL ANY)
set(repair_newer_flags "")
if(NOT repair_features MATCHES "Feature: stackclash\n" AND REPAIR_DEBIAN_ARCH MATCHES "^(amd64|arm64|armhf|armel)$")
  list(APPEND repair_newer_flags -fstack-clash-protection)
endif()
if(NOT repair_features MATCHES "Feature: branch\n")
  if(REPAIR_DEBIAN_ARCH STREQUAL "amd64")
    list(APPEND repair_newer_flags -fcf-protection)
  elseif(REPAIR_DEBIAN_ARCH STREQUAL "arm64")
    list(APPEND repair_newer_flags -mbranch-protection=standard)
  endif()
endif()
list(APPEND repair_hardening_cflags ${repair_newer_flags})
list(APPEND repair_hardening_cxxflags ${repair_newer_flags})

list(JOIN repair_hardening_cppflags " " repair_shown_cpp)
list(JOIN repair_hardening_cxxflags " " repair_shown_cxx)
list(JOIN repair_hardening_ldflags " " repair_shown_ld)
message(STATUS "Hardening for ${REPAIR_DEBIAN_ARCH}: ${repair_shown_cpp} ${repair_shown_cxx}, linked ${repair_shown_ld}")

# glibc refuses _FORTIFY_SOURCE without optimization, and dpkg-buildflags
# leaves it out for such a build (noopt): so does a Debug build here.
list(TRANSFORM repair_hardening_cppflags REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
add_compile_options(${repair_hardening_cppflags}
                    "$<$<COMPILE_LANGUAGE:C>:${repair_hardening_cflags}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${repair_hardening_cxxflags}>")
add_link_options(${repair_hardening_ldflags})
