# Includes point one way: app -> runtime -> console -> x87 and platform, and
# x87 and platform know nothing of each other. x87 also includes no header of
# the operating system: the C++ library's own headers and the compiler's
# vector intrinsics only.
#   cmake -DSOURCE_DIR=<folder holding src/> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(allowed_x87 x87)
set(allowed_platform platform)
set(allowed_console console x87 platform)
set(allowed_runtime runtime console x87 platform)
set(allowed_app app runtime console x87 platform)

set(violations "")
foreach(layer x87 platform console runtime app)
  file(GLOB files ${SOURCE_DIR}/src/${layer}/*.h ${SOURCE_DIR}/src/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*" "\\1;\\2" parts "${line}")
      list(GET parts 0 bracket)
      list(GET parts 1 header)
      file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
      if(bracket STREQUAL "\"")
        string(REGEX MATCH "^[^/]+" target "${header}")
        if(NOT target IN_LIST allowed_${layer})
          string(APPEND violations "  ${shown}: ${header} (${layer} may include ${allowed_${layer}})\n")
        endif()
      elseif(layer STREQUAL "x87" AND NOT header MATCHES "^[a-z_]+$" AND NOT header MATCHES "intrin\\.h$"
             AND NOT header MATCHES "^arm_(neon|acle)\\.h$")
        string(APPEND violations "  ${shown}: <${header}> (x87 includes no operating-system header)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that point the wrong way:\n${violations}")
endif()
