# Build step: records the time the manual page and the package carry, so
# that two builds of one commit give the same bytes. SOURCE_DATE_EPOCH from the
# environment wins; else the date of the last commit; else, in a tree without
# its history, the time stamp of the top CMakeLists.txt (an archive keeps it).
# The file is rewritten only when the value changes, so nothing after it
# rebuilds needlessly.
# cmake -DSOURCE_DIR=<dir> -DOUTPUT=<file> -P source_date.cmake
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${SOURCE_DIR}
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    if(NOT git_status EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(epoch STREQUAL "")
    file(TIMESTAMP ${SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a count of seconds: '${epoch}'")
endif()

set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL "${epoch}\n")
  file(WRITE ${OUTPUT} "${epoch}\n")
endif()
