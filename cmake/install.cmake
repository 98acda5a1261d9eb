# Install rules and the Debian package. The manual page is compressed at build
# time the way Debian ships manual pages: gzip -9n, so the archive holds no file
# name or time stamp and the package is reproducible.
include(GNUInstallDirs)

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

set(REPAIR_PACKAGE_MAINTAINER "repair maintainers <repair@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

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
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Only what install() names goes into the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
