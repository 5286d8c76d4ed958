# Runs the README's example program as its reader would: in a folder holding only 48.rom (copied
# from the shared folder for the run), with no arguments. It must exit 0 and print what the
# program it loads prints, BASIC's report and a count of samples.
# Usage: cmake -DPROGRAM=<example> -DROM=<48.rom> -DFOLDER=<scratch folder> -P
if(NOT EXISTS "${ROM}")
  message(FATAL_ERROR "no ROM image at ${ROM}")
endif()
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy "${ROM}" "${FOLDER}/48.rom" RESULT_VARIABLE copied)
if(NOT copied EQUAL 0)
  message(FATAL_ERROR "cannot copy ${ROM} into ${FOLDER}")
endif()
execute_process(COMMAND "${PROGRAM}" WORKING_DIRECTORY "${FOLDER}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 120)
file(REMOVE_RECURSE "${FOLDER}")
message("${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the example ended with ${status}: ${err}")
endif()
foreach(line "HELLO FROM TAPE" "0 OK, 10:1")
  string(FIND "${out}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the example did not print the line \"${line}\"")
  endif()
endforeach()
if(NOT out MATCHES "\n([0-9]+) samples\n$" OR CMAKE_MATCH_1 LESS 624)
  message(FATAL_ERROR "the example did not print a number of samples")
endif()
