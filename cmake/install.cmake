# What `cmake --install` puts in place, as upstream ships it: the program, its
# manual page, NEWS and LICENSE, in the GNU standard directories. The files
# that only the project's own Debian package carries are in package.cmake.
include(GNUInstallDirs)

install(TARGETS repair RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)

# The source date, worked out at every build (a new commit needs no new
# configure): the manual page and the package's changelog are dated by it.
set(repair_source_date_file ${PROJECT_BINARY_DIR}/source_date_epoch)
add_custom_target(repair_source_date ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${repair_source_date_file}
          -P ${PROJECT_SOURCE_DIR}/cmake/source_date.cmake
  BYPRODUCTS ${repair_source_date_file}
  COMMENT "Recording the source date"
  VERBATIM)

# The manual page with the project's version and the source date in its
# title line; man/repair.1 itself leaves both out.
set(repair_man_page ${PROJECT_BINARY_DIR}/man/repair.1)
add_custom_command(
  OUTPUT ${repair_man_page}
  COMMAND ${CMAKE_COMMAND} -DEPOCH_FILE=${repair_source_date_file} -DSOURCE=${PROJECT_SOURCE_DIR}/man/repair.1
          -DOUTPUT=${repair_man_page} -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/man/repair.1 ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake ${repair_source_date_file}
  COMMENT "Dating the manual page"
  VERBATIM)
add_custom_target(repair_manpage ALL DEPENDS ${repair_man_page})
add_dependencies(repair_manpage repair_source_date)
install(FILES ${repair_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

install(FILES ${PROJECT_SOURCE_DIR}/NEWS DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT news)
# A component of its own: the Debian package carries the licence in its copyright file.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
