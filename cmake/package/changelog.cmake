# Build step: the Debian changelog of this native package, dated by the
# recorded source date (see source_date.cmake).
# cmake -DEPOCH_FILE=<file> -DTEMPLATE=<changelog.in> -DOUTPUT=<file>
#       -DPROJECT_VERSION=<version> -DREPAIR_PACKAGE_MAINTAINER=<name <address>>
#       -P changelog.cmake
file(STRINGS ${EPOCH_FILE} epoch LIMIT_COUNT 1)
# string(TIMESTAMP) formats SOURCE_DATE_EPOCH in place of the current time.
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP repair_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
