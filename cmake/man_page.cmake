# Build step: the manual page with the project's version and the recorded
# source date (see source_date.cmake) in its title line, the rest as written.
# cmake -DEPOCH_FILE=<file> -DSOURCE=<man/repair.1> -DOUTPUT=<file> -DVERSION=<version>
#       -P man_page.cmake
file(STRINGS ${EPOCH_FILE} epoch LIMIT_COUNT 1)
# string(TIMESTAMP) formats SOURCE_DATE_EPOCH in place of the current time.
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP date "%Y-%m-%d" UTC)
file(READ ${SOURCE} page)
set(title_line "\n\\.TH REPAIR 1 \"\" \"repair\" ")
if(NOT page MATCHES "${title_line}")
  message(FATAL_ERROR "${SOURCE}: no line '.TH REPAIR 1 \"\" \"repair\" ...' to date")
endif()
string(REGEX REPLACE "${title_line}" "\n.TH REPAIR 1 ${date} \"repair ${VERSION}\" " page "${page}")
file(WRITE ${OUTPUT} "${page}")
