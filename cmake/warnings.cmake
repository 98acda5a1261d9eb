# Strict warnings for the project's own targets only; third-party headers come in as system includes.
set(REPAIR_WARNINGS
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wnull-dereference
    -Wimplicit-fallthrough)
if(REPAIR_WARNINGS_AS_ERRORS)
  list(APPEND REPAIR_WARNINGS -Werror)
endif()

function(repair_warnings target)
  target_compile_options(${target} PRIVATE ${REPAIR_WARNINGS})
endfunction()
