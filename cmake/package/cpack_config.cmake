# Read by cpack before it packages (CPACK_PROJECT_CONFIG_FILE). CPack sets
# every time in the archives to SOURCE_DATE_EPOCH and leaves the gzip time
# stamps out when that is set; give it the build's recorded source date unless
# the caller set one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  if(NOT EXISTS "${CPACK_REPAIR_SOURCE_DATE_FILE}")
    message(FATAL_ERROR "${CPACK_REPAIR_SOURCE_DATE_FILE} is missing: build the project before packaging it")
  endif()
  file(STRINGS "${CPACK_REPAIR_SOURCE_DATE_FILE}" epoch LIMIT_COUNT 1)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

if(CPACK_REPAIR_CROSSCOMPILING AND NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  message(FATAL_ERROR "The target's Debian architecture is unknown (dpkg-architecture could not tell it "
                      "from the compiler): configure with -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=<name>")
endif()
