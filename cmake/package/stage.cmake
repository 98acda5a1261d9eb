# Runs in cpack after the install into the staging folder and before the
# archive is made (CPACK_PRE_BUILD_SCRIPTS).
set(program "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${CPACK_REPAIR_PROGRAM}")

# Stripped as dh_strip strips a program: no symbols, and no .comment or .note
# section (the compiler's version strings); the build ID note stays.
execute_process(COMMAND ${CPACK_REPAIR_STRIP} --remove-section=.comment --remove-section=.note "${program}"
                COMMAND_ERROR_IS_FATAL ANY)

# Manual pages, the changelog and NEWS compressed as dh_compress does, with
# gzip -9n: no file name, no time stamp, so the bytes depend on the text alone.
foreach(file IN LISTS CPACK_REPAIR_COMPRESS)
  execute_process(COMMAND ${CPACK_REPAIR_GZIP} -9n "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${file}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# A cross build: dpkg-shlibdeps cannot see the target's C library, which is
# no dpkg package of that architecture here. With the C++ run-time linked in
# (REPAIR_STATIC_RUNTIME, as the cross presets set it) the program needs only
# libraries of libc6, and a glibc release with the highest symbol version it
# uses provides all of them. (libc6 is the C library's package name on every
# architecture we build for.)
if(CPACK_REPAIR_DEPENDS_FROM_SYMBOLS)
  execute_process(COMMAND ${CPACK_REPAIR_READELF} -W --dynamic --dyn-syms "${program}"
                  OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
  foreach(library IN LISTS needed)
    string(REGEX REPLACE "^Shared library: \\[(.*)\\]$" "\\1" library "${library}")
    if(NOT library MATCHES "^(libc\\.so\\.6|libm\\.so\\.6|libdl\\.so\\.2|libpthread\\.so\\.0|librt\\.so\\.1|ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+|ld64\\.so\\.[0-9]+)$")
      message(FATAL_ERROR "${program} needs ${library}, which is not part of libc6: "
                          "no Depends can be worked out from its symbols (a cross package needs "
                          "-DREPAIR_STATIC_RUNTIME=ON)")
    endif()
  endforeach()
  string(REGEX MATCHALL "@GLIBC_[0-9]+(\\.[0-9]+)+" versions "${dynamic}")
  set(highest "")
  foreach(version IN LISTS versions)
    string(REPLACE "@GLIBC_" "" version "${version}")
    if(highest STREQUAL "" OR version VERSION_GREATER highest)
      set(highest ${version})
    endif()
  endforeach()
  if(highest STREQUAL "")
    message(FATAL_ERROR "${program} uses no versioned glibc symbol: no Depends can be worked out")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${highest})")
endif()

# The install makes directories with mkdir, which the umask trims.
file(GLOB_RECURSE directories LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(directory IN LISTS directories)
  if(IS_DIRECTORY "${directory}")
    file(CHMOD "${directory}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
