# Runs in cpack after each package is made (CPACK_POST_BUILD_SCRIPTS). The
# .deb's ar headers carry the modes of CPack's work files, which the umask
# decides; write 100644 into each, as dpkg-deb does. An ar header is 60 bytes:
# the mode is the 8 bytes at 40, the member's size the 10 at 48, and a member
# of odd size is followed by one byte of padding.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${deb}" size)
  set(offset 8) # past "!<arch>\n"
  while(offset LESS size)
    file(READ "${deb}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${deb}: no ar header at ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(COMMAND printf "%-8s" 100644
                    COMMAND dd "of=${deb}" bs=1 seek=${mode_offset} conv=notrunc status=none
                    COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
