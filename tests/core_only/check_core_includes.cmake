# Fails when a unit of the core includes a header of the layers above it (the shell, the
# platform backends, the runner) or a platform's own headers: the core takes bytes and returns
# results, and calls nothing above it.
# Usage: cmake -DSOURCE_DIR=<repository> -DCORE_SOURCES=<the core's .cpp files, joined by |> -P
if(NOT SOURCE_DIR OR NOT CORE_SOURCES)
  message(FATAL_ERROR "SOURCE_DIR and CORE_SOURCES are needed")
endif()
string(REPLACE "|" ";" units "${CORE_SOURCES}")
file(GLOB headers "${SOURCE_DIR}/src/cpu/*.h" "${SOURCE_DIR}/src/machine/*.h" "${SOURCE_DIR}/src/video/*.h"
     "${SOURCE_DIR}/src/sound/*.h" "${SOURCE_DIR}/src/media/*.h" "${SOURCE_DIR}/src/data/*.h")
list(APPEND units ${headers})
list(LENGTH units unit_count)
if(unit_count LESS 40)
  message(FATAL_ERROR "only ${unit_count} core files found: the list is wrong")
endif()

set(offences "")
foreach(unit IN LISTS units)
  file(STRINGS "${unit}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "[\"<](shell|platform|runner)/" OR line MATCHES "[\"<](SDL|SDL2/|windows\\.h|emscripten)")
      file(RELATIVE_PATH name "${SOURCE_DIR}" "${unit}")
      string(STRIP "${line}" line)
      list(APPEND offences "${name}: ${line}")
    endif()
  endforeach()
endforeach()

if(offences)
  list(JOIN offences "\n  " listed)
  message(FATAL_ERROR "core units include headers from above the core:\n  ${listed}")
endif()
message(STATUS "${unit_count} core files include nothing from the shell, the platforms or the runner")
