# Install rules and the Debian package. Every file the package holds is made
# so that two builds of one commit give the same bytes: compressed with
# gzip -9n (no file name, no time stamp), dated by the commit, the program
# stripped, modes that do not depend on the umask.
include(GNUInstallDirs)

set(repair_package_dir ${PROJECT_BINARY_DIR}/package)
set(repair_package_scripts ${PROJECT_SOURCE_DIR}/cmake/package)
set(repair_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/repair)

set(REPAIR_PACKAGE_MAINTAINER "repair maintainers <maintainers@repair.invalid>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

install(TARGETS repair RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

find_program(REPAIR_GZIP gzip REQUIRED)
set(repair_man_source ${PROJECT_SOURCE_DIR}/man/repair.1)
set(repair_man_gz ${PROJECT_BINARY_DIR}/man/repair.1.gz)
add_custom_command(
  OUTPUT ${repair_man_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND ${REPAIR_GZIP} -9n -c ${repair_man_source} > ${repair_man_gz}
  DEPENDS ${repair_man_source}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(repair_manpage ALL DEPENDS ${repair_man_gz})
install(FILES ${repair_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file in Debian's machine-readable format, from LICENSE: the
# holder from its copyright line, the text after it as a continuation (each
# line indented by one space, an empty one written " .").
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE repair_license)
if(NOT repair_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
endif()
set(repair_copyright_holder ${CMAKE_MATCH_1})
string(REGEX REPLACE "\n\n" "\n.\n" repair_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " repair_license_text " ${repair_license_text}")
configure_file(${repair_package_scripts}/copyright.in ${repair_package_dir}/copyright @ONLY)
install(FILES ${repair_package_dir}/copyright DESTINATION ${repair_doc_dir})

# The source date, worked out at every build (a new commit needs no new
# configure), and the changelog dated by it.
set(repair_source_date_file ${repair_package_dir}/source_date_epoch)
add_custom_target(repair_source_date ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${repair_source_date_file}
          -P ${repair_package_scripts}/source_date.cmake
  BYPRODUCTS ${repair_source_date_file}
  COMMENT "Recording the source date"
  VERBATIM)
set(repair_changelog ${repair_package_dir}/changelog)
add_custom_command(
  OUTPUT ${repair_changelog}.gz
  COMMAND ${CMAKE_COMMAND} -DEPOCH_FILE=${repair_source_date_file}
          -DTEMPLATE=${repair_package_scripts}/changelog.in -DOUTPUT=${repair_changelog}
          -DPROJECT_VERSION=${PROJECT_VERSION} -DREPAIR_PACKAGE_MAINTAINER=${REPAIR_PACKAGE_MAINTAINER}
          -P ${repair_package_scripts}/changelog.cmake
  COMMAND ${REPAIR_GZIP} -9n -c ${repair_changelog} > ${repair_changelog}.gz
  DEPENDS ${repair_source_date_file} ${repair_package_scripts}/changelog.in
          ${repair_package_scripts}/changelog.cmake
  COMMENT "Writing the changelog"
  VERBATIM)
add_custom_target(repair_changelog ALL DEPENDS ${repair_changelog}.gz)
add_dependencies(repair_changelog repair_source_date)
install(FILES ${repair_changelog}.gz DESTINATION ${repair_doc_dir})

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
# Only what install() names goes into the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

if(CMAKE_CROSSCOMPILING)
  # CPack would name the host's architecture.
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(FATAL_ERROR "A cross toolchain file must set CPACK_DEBIAN_PACKAGE_ARCHITECTURE "
                        "(see cmake/toolchains/aarch64-linux-gnu.cmake)")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_REPAIR_DEPENDS_FROM_SYMBOLS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_REPAIR_DEPENDS_FROM_SYMBOLS OFF)
endif()
# The staging step strips the program itself (cmake/package/stage.cmake).
set(CPACK_STRIP_FILES OFF)
set(CPACK_REPAIR_PROGRAM ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/repair)
set(CPACK_REPAIR_STRIP ${CMAKE_STRIP})
set(CPACK_REPAIR_READELF ${CMAKE_READELF})
set(CPACK_REPAIR_SOURCE_DATE_FILE ${repair_source_date_file})
set(CPACK_PRE_BUILD_SCRIPTS ${repair_package_scripts}/stage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${repair_package_scripts}/ar_modes.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${repair_package_scripts}/cpack_config.cmake)
include(CPack)

if(REPAIR_PACKAGE_TEST)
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
  file(WRITE ${repair_package_dir}/test.conf
       "architecture=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}\n"
       "emulator=${CMAKE_CROSSCOMPILING_EMULATOR}\n"
       "generator=${CMAKE_GENERATOR}\n"
       "readelf=${CMAKE_READELF}\n"
       "rebuild=${repair_package_dir}/rebuild.cmake\n")
endif()
