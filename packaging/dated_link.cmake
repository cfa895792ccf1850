# Runs the link command that follows `--` with SOURCE_DATE_EPOCH set to the last commit's time,
# as packaging/dated_files.cmake found it, so that the MinGW linker stamps the program's PE
# header with that time rather than the link's, and two builds of one commit are the same
# bytes.
#
# Takes SOURCE_DATE, the source_date.cmake that dated_files.cmake writes; where the
# environment sets SOURCE_DATE_EPOCH already, that stays.
include(${SOURCE_DATE})

set(command "")
set(past_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(past_dashes)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(past_dashes TRUE)
  endif()
endforeach()
execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the link failed (${status})")
endif()
