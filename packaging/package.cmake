# What `cmake --install` puts in place, and the package that CPack builds from it: a Debian
# package, or a ZIP of the Windows program.
# Included from the top-level CMakeLists.txt, whose scope the CPACK_ variables must reach.
include(GNUInstallDirs)

install(TARGETS matrix-report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(CPACK_PACKAGE_NAME matrix-report)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "print a pseudo-random matrix with each row's maximum and minimum")

if(WIN32)
  # The Windows program goes out as a ZIP, with a short README and its license, both with the
  # CR LF line ends that Windows editors expect.
  function(matrix_report_crlf input output)
    file(READ ${input} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${output} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  endfunction()
  matrix_report_crlf(${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows-readme.txt
                     ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
  matrix_report_crlf(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  # The manual page and the changelog are installed gzipped, as Debian wants them; -n leaves
  # out the name and time of the file, so that two builds give the same bytes.
  function(matrix_report_gzip input output)
    execute_process(COMMAND gzip -n -9 -c ${input} OUTPUT_FILE ${output}
                    COMMAND_ERROR_IS_FATAL ANY)
  endfunction()
  configure_file(man/matrix-report.1.in man/matrix-report.1 @ONLY)
  matrix_report_gzip(${CMAKE_CURRENT_BINARY_DIR}/man/matrix-report.1
                     ${CMAKE_CURRENT_BINARY_DIR}/man/matrix-report.1.gz)
  matrix_report_gzip(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
                     ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/changelog)

  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/matrix-report.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/matrix-report)
  # The lintian override belongs to the package alone: a plain cmake --install leaves it out,
  # and CPack installs it beside everything else.
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME matrix-report COMPONENT debian-package EXCLUDE_FROM_ALL)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_CURRENT_BINARY_DIR};matrix-report;ALL;/"
      "${CMAKE_CURRENT_BINARY_DIR};matrix-report;debian-package;/")

  # CPack writes the summary as the synopsis and this as the extended description under it.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "matrix-report asks at the console for a number of rows and of columns, fills a\n"
    "matrix of that size from a fixed pseudo-random sequence and prints it one row\n"
    "per line, each line ending with the row's maximum, minimum and their\n"
    "difference. The sequence is never seeded, so the same replies always give the\n"
    "same report, byte for byte.")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "matrix-report maintainers <maintainers@matrix-report.invalid>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # dpkg-shlibdeps works out the C and C++ runtime packages the program links against.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_STRIP_FILES ON)

# Files in the package carry the time of the last commit, unless SOURCE_DATE_EPOCH says
# otherwise, so that two packages of one commit are the same bytes.
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                  OUTPUT_VARIABLE MATRIX_REPORT_COMMIT_TIME OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
if(MATRIX_REPORT_COMMIT_TIME)
  configure_file(packaging/source_date.cmake.in source_date.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/source_date.cmake)
endif()
include(CPack)
