# Run by cpack's External generator, for the release-archive-TARGET package presets, which
# set CPACK_MATRIX_REPORT_TARGET: installs the component CPACK_MATRIX_REPORT_ARCHIVE_COMPONENT
# of the build tree CPACK_MATRIX_REPORT_BINARY_DIR, stripped, into a folder named for the
# package, its version and the target, and packs that folder as CPACK_MATRIX_REPORT_ARCHIVE
# says: "tar.gz" or "zip".
#
# Two builds of one commit give the same bytes, wherever their trees lie: the entries come in
# name order, each dated by the last commit (the SOURCE_DATE_EPOCH that
# packaging/dated_files.cmake has cpack set). In the .tar.gz every entry is owned by 0:0 and
# has its mode from whether it is executable alone, and gzip writes no name or time. The ZIP
# is made by CMake's own archiver, as cpack's ZIP generator makes one: all of an entry's times
# are the commit's, and the DOS time is taken in UTC.
if(NOT CPACK_MATRIX_REPORT_TARGET)
  message(FATAL_ERROR "no target named: run cpack --preset release-archive-TARGET")
endif()
set(folder ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_MATRIX_REPORT_TARGET})
set(work ${CPACK_TOPLEVEL_DIRECTORY})
set(archive ${work}/${folder}.${CPACK_MATRIX_REPORT_ARCHIVE})
file(REMOVE_RECURSE ${work}/${folder} ${archive})
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${CPACK_MATRIX_REPORT_BINARY_DIR}
          --component ${CPACK_MATRIX_REPORT_ARCHIVE_COMPONENT} --prefix ${work}/${folder} --strip
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

if(CPACK_MATRIX_REPORT_ARCHIVE STREQUAL "zip")
  file(GLOB_RECURSE files RELATIVE ${work} ${work}/${folder}/*)
  list(SORT files)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
            ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip -- ${files}
    WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
else()
  set(dated "")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(dated --mtime=@$ENV{SOURCE_DATE_EPOCH})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
            tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
                --mode=a+rX,u+w,go-w ${dated} ${folder}
    COMMAND gzip -n -9
    WORKING_DIRECTORY ${work} OUTPUT_FILE ${archive} COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${archive})
