# Run at every build (cmake -P), so that what carries the last commit's date follows the last
# commit: where MANUAL is ON, the manual page, dated by it and gzipped, and the gzipped
# changelog; and the time that cpack gives the package's files. Each is written only where its
# bytes change, so that a build of the same commit touches nothing.
#
# Takes SOURCE_DIR, BINARY_DIR, VERSION and MANUAL. The commit's time comes from
# SOURCE_DATE_EPOCH where it is set, else from git; a tree without either takes the build's
# time.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(commit_time $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct WORKING_DIRECTORY ${SOURCE_DIR}
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(commit_time)
  set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
endif()
string(TIMESTAMP MATRIX_REPORT_DATE "%Y-%m-%d" UTC)  # the commit's, where SOURCE_DATE_EPOCH is set
set(PROJECT_VERSION ${VERSION})

# Writes `text` to `path` where the file does not hold it already.
function(write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

# Gzips `input` into `output` where `input` is newer; -n leaves out the file's name and time,
# so that two builds give the same bytes.
function(gzip_if_newer input output)
  if(${input} IS_NEWER_THAN ${output})
    execute_process(COMMAND gzip -n -9 -c ${input} OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endfunction()

if(MANUAL)
  file(READ ${SOURCE_DIR}/man/matrix-report.1.in page)
  string(CONFIGURE "${page}" page @ONLY)
  file(MAKE_DIRECTORY ${BINARY_DIR}/man)
  write_if_changed(${BINARY_DIR}/man/matrix-report.1 "${page}")
  gzip_if_newer(${BINARY_DIR}/man/matrix-report.1 ${BINARY_DIR}/man/matrix-report.1.gz)
  gzip_if_newer(${SOURCE_DIR}/packaging/changelog ${BINARY_DIR}/changelog.gz)
endif()

# Read by cpack before it packages: the last commit's time, for the files' timestamps.
if(commit_time)
  write_if_changed(${BINARY_DIR}/source_date.cmake
                   "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${commit_time})\nendif()\n")
else()
  write_if_changed(${BINARY_DIR}/source_date.cmake "")
endif()
