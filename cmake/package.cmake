# The project's own Debian package (cpack; the package preset). It holds what
# `cmake --install` installs but LICENSE, and in its place the two files of a
# Debian package: the copyright file in Debian's machine-readable format and
# a Debian changelog. Those are the component `debian`, which a plain
# `cmake --install` leaves out, so that a distribution's package of this
# source carries only its own. Every file the package holds is made so that
# two builds of one commit give the same bytes: compressed with gzip -9n (no
# file name, no time stamp), dated by the commit, the program stripped, modes
# that do not depend on the umask.
set(repair_package_dir ${PROJECT_BINARY_DIR}/package)
set(repair_package_scripts ${PROJECT_SOURCE_DIR}/cmake/package)

set(REPAIR_PACKAGE_MAINTAINER "repair maintainers <maintainers@repair.invalid>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

# The copyright file, from LICENSE: the holder from its copyright line, the
# text after it as a continuation (each line indented by one space, an empty
# one written " .").
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE repair_license)
if(NOT repair_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
endif()
set(repair_copyright_holder ${CMAKE_MATCH_1})
string(REGEX REPLACE "\n\n" "\n.\n" repair_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " repair_license_text " ${repair_license_text}")
configure_file(${repair_package_scripts}/copyright.in ${repair_package_dir}/copyright @ONLY)

# The changelog, dated by the source date of each build.
set(repair_changelog ${repair_package_dir}/changelog)
add_custom_command(
  OUTPUT ${repair_changelog}
  COMMAND ${CMAKE_COMMAND} -DEPOCH_FILE=${repair_source_date_file}
          -DTEMPLATE=${repair_package_scripts}/changelog.in -DOUTPUT=${repair_changelog}
          -DPROJECT_VERSION=${PROJECT_VERSION} -DREPAIR_PACKAGE_MAINTAINER=${REPAIR_PACKAGE_MAINTAINER}
          -P ${repair_package_scripts}/changelog.cmake
  DEPENDS ${repair_source_date_file} ${repair_package_scripts}/changelog.in
          ${repair_package_scripts}/changelog.cmake
  COMMENT "Writing the Debian changelog"
  VERBATIM)
add_custom_target(repair_changelog ALL DEPENDS ${repair_changelog})
add_dependencies(repair_changelog repair_source_date)
install(FILES ${repair_package_dir}/copyright ${repair_changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME repair)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${REPAIR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${REPAIR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "replace negative numbers in a list by the mean of their neighbours")
# CPack puts the summary in front and indents the lines as Debian wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "repair asks for a count N, reads N real numbers from standard input,
replaces every negative number by the mean of its two neighbours as they
were read, prints the list with two decimals and waits for Enter.

It reproduces a legacy 32-bit console program byte for byte: token syntax,
80-bit extended arithmetic, output timing, error reports and exit status.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The components named here, and nothing else, go into the one package.
set(CPACK_INSTALL_CMAKE_PROJECTS "")
foreach(component IN ITEMS program news debian)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} ${PROJECT_NAME} ${component} /)
endforeach()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# The target's architecture (debian_arch.cmake) unless the caller names one;
# cpack_config.cmake stops a cross build's packaging when it is unknown, as
# CPack would name the host's.
if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${REPAIR_DEBIAN_ARCH})
endif()
set(CPACK_REPAIR_CROSSCOMPILING ${CMAKE_CROSSCOMPILING})
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_REPAIR_DEPENDS_FROM_SYMBOLS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_REPAIR_DEPENDS_FROM_SYMBOLS OFF)
endif()
# The staging step strips the program and compresses the documentation itself
# (cmake/package/stage.cmake).
set(CPACK_STRIP_FILES OFF)
set(CPACK_REPAIR_PROGRAM ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/repair)
set(CPACK_REPAIR_COMPRESS
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/repair.1
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/NEWS
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/changelog)
set(CPACK_REPAIR_STRIP ${CMAKE_STRIP})
set(CPACK_REPAIR_READELF ${CMAKE_READELF})
find_program(REPAIR_GZIP gzip REQUIRED)
set(CPACK_REPAIR_GZIP ${REPAIR_GZIP})
set(CPACK_REPAIR_SOURCE_DATE_FILE ${repair_source_date_file})
set(CPACK_PRE_BUILD_SCRIPTS ${repair_package_scripts}/stage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${repair_package_scripts}/ar_modes.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${repair_package_scripts}/cpack_config.cmake)
include(CPack)

if(REPAIR_PACKAGE_TEST)
  # The package built, unpacked and run as installed (needs dpkg-dev, lintian,
  # and devscripts' hardening-check for a hardened build). It needs no other
  # test, so it is there with BUILD_TESTING off too (the package preset).
  enable_testing()
  add_test(NAME package.deb
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh
                   ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
  set_tests_properties(package.deb PROPERTIES LABELS package TIMEOUT 600 RUN_SERIAL ON)

  # What tests/package/package_test.sh needs to know of this build: how to run
  # the target's programs, and how to configure a second build like it (every
  # setting in the cache but those of this build folder) to compare packages.
  set(repair_rebuild "")
  get_property(repair_cache_entries GLOBAL PROPERTY CACHE_VARIABLES)
  foreach(entry IN LISTS repair_cache_entries)
    get_property(type CACHE ${entry} PROPERTY TYPE)
    get_property(value CACHE ${entry} PROPERTY VALUE)
    string(FIND "${value}" "${PROJECT_BINARY_DIR}" in_build)
    if(type MATCHES "^(INTERNAL|STATIC)$" OR in_build GREATER_EQUAL 0)
      continue()
    endif()
    if(type STREQUAL "UNINITIALIZED")
      set(type STRING)
    endif()
    string(APPEND repair_rebuild "set(${entry} [==[${value}]==] CACHE ${type} \"\")\n")
  endforeach()
  file(WRITE ${repair_package_dir}/rebuild.cmake "${repair_rebuild}")
  # The C library's start files, which decide whether a program can carry
  # the control-flow protection mark (hardening-check's last property).
  set(repair_start_files "")
  foreach(file IN ITEMS Scrt1.o crti.o crtn.o)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    list(APPEND repair_start_files ${path})
  endforeach()
  file(WRITE ${repair_package_dir}/test.conf
       "architecture=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}\n"
       "emulator=${CMAKE_CROSSCOMPILING_EMULATOR}\n"
       "generator=${CMAKE_GENERATOR}\n"
       "readelf=${CMAKE_READELF}\n"
       "man_page=${repair_man_page}\n"
       "hardened=${REPAIR_HARDENING}\n"
       "start_files=${repair_start_files}\n"
       "rebuild=${repair_package_dir}/rebuild.cmake\n")
endif()
