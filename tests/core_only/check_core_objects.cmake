# Fails when the core library defines an object of 32 KB or more (a machine-sized global), or any
# variable that lives for the whole process (static state, function-local statics included): all
# state belongs to the Machine value the caller holds, so that machines can run side by side and
# a copy is a snapshot. Constant tables are fine.
# Usage: cmake -DLIBRARY=<libtollvane_core.a> -DNM=<nm> -DOBJDUMP=<objdump> -P
if(NOT LIBRARY OR NOT NM OR NOT OBJDUMP)
  message(FATAL_ERROR "LIBRARY, NM and OBJDUMP are needed")
endif()
set(LIMIT 32768)

# Every sized symbol, smallest first: "address size type name".
execute_process(COMMAND "${NM}" -S --size-sort -C "${LIBRARY}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR symbols STREQUAL "")
  message(FATAL_ERROR "nm failed on ${LIBRARY}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(offences "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ ([0-9a-f]+) ([A-Za-z]) (.*)$")
    set(kind "${CMAKE_MATCH_2}")
    set(name "${CMAKE_MATCH_3}")
    math(EXPR size "0x${CMAKE_MATCH_1}")
    # Code (T, t, W, w) may be large; any object, writable or constant, may not.
    if(NOT kind MATCHES "^[TtWw]$" AND size GREATER_EQUAL LIMIT)
      list(APPEND offences "${size} bytes (${kind}): ${name}")
    endif()
  endif()
endforeach()

# Every symbol with its section: writable data (.data, .bss, thread-local) is static state.
# .data.rel.ro holds constant tables of pointers, fixed once the program is loaded.
execute_process(COMMAND "${OBJDUMP}" -t -C "${LIBRARY}"
                OUTPUT_VARIABLE table RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR table STREQUAL "")
  message(FATAL_ERROR "objdump failed on ${LIBRARY}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${table}")
foreach(line IN LISTS lines)
  # "address flags section size name"; section symbols (flag d) name the section itself.
  if(line MATCHES "^[0-9a-f]+ (.......) (\\.[A-Za-z._0-9]+)\t[0-9a-f]+ (.*)$")
    set(flags "${CMAKE_MATCH_1}")
    set(section "${CMAKE_MATCH_2}")
    set(name "${CMAKE_MATCH_3}")
    # Section and file names; the references to the exception handler's personality routine and
    # to the types it catches, which the compiler makes for every unit that catches.
    if(flags MATCHES "d" OR flags MATCHES "f" OR name MATCHES "DW\\.ref\\.")
      continue()
    endif()
    if(section MATCHES "^\\.(bss|tbss|tdata)" OR (section MATCHES "^\\.data" AND NOT section MATCHES "^\\.data\\.rel\\.ro"))
      list(APPEND offences "static state in ${section}: ${name}")
    endif()
  endif()
endforeach()

if(offences)
  list(JOIN offences "\n  " listed)
  message(FATAL_ERROR "${LIBRARY} holds state outside the machine:\n  ${listed}")
endif()
message(STATUS "no object of ${LIMIT} bytes or more and no static state in ${LIBRARY}")
