# What `cmake --install` puts in place, and the package that CPack builds from it: a Debian
# package, or a ZIP of the Windows program.
# Included from the top-level CMakeLists.txt, whose scope the CPACK_ variables must reach.
include(GNUInstallDirs)

# The files a package carries are the install's "program" component; a cmake --install adds
# the "uninstall" component (below), which CPack leaves out.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

# A cmake --install writes a manifest of its files and a list of the folders it made, for its
# uninstall (below). Its first rule, before any file goes in, refuses a prefix that the
# manifest could not record, and notes which of the folders that the install puts files in
# are there already (packaging/begin_install.cmake). Every rule of that install goes through
# install_into, which notes its folder; the generator expression gives the first rule all of
# them, once every rule is declared.
function(install_into destination)
  install(${ARGN} DESTINATION ${destination})
  set_property(TARGET matrix-report APPEND PROPERTY MATRIX_REPORT_DESTINATIONS ${destination})
endfunction()
set(MATRIX_REPORT_MANIFEST_DIR ${CMAKE_INSTALL_DATADIR}/matrix-report)
set(MATRIX_REPORT_MANIFEST ${MATRIX_REPORT_MANIFEST_DIR}/install-manifest.txt)
set(MATRIX_REPORT_FOLDER_LIST ${MATRIX_REPORT_MANIFEST_DIR}/install-folders.txt)
install(CODE "
  set(matrix_report_destinations [[$<TARGET_PROPERTY:matrix-report,MATRIX_REPORT_DESTINATIONS>]])
  set(matrix_report_manifest [[${MATRIX_REPORT_MANIFEST}]])
  set(matrix_report_folder_list [[${MATRIX_REPORT_FOLDER_LIST}]])"
  COMPONENT uninstall)
install(SCRIPT packaging/begin_install.cmake COMPONENT uninstall)

install_into(${CMAKE_INSTALL_BINDIR} TARGETS matrix-report RUNTIME)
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
  install_into(. FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt
                       ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
else()
  # The manual page and the changelog are installed gzipped, as Debian wants them; the build
  # makes them (dated-files, below).
  install_into(${CMAKE_INSTALL_MANDIR}/man1
               FILES ${CMAKE_CURRENT_BINARY_DIR}/man/matrix-report.1.gz)
  install_into(${CMAKE_INSTALL_DATADIR}/doc/matrix-report
               FILES LICENSE packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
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

# The release archive, which cpack's External generator makes (packaging/release_archive.cmake,
# given its target's name by the package preset) from the install of one component: on
# Windows the program's, as the ZIP has it; on Linux, where a static build runs on any Linux of
# its processor, the program, its manual page, README.md and LICENSE side by side. Only an
# install that asks for the "archive" component by name puts its files in place.
if(WIN32)
  set(CPACK_MATRIX_REPORT_ARCHIVE_COMPONENT program)
  set(CPACK_MATRIX_REPORT_ARCHIVE zip)
else()
  set(CPACK_MATRIX_REPORT_ARCHIVE_COMPONENT archive)
  set(CPACK_MATRIX_REPORT_ARCHIVE tar.gz)
  install(TARGETS matrix-report RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/matrix-report.1 README.md LICENSE
          DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
endif()
set(CPACK_MATRIX_REPORT_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR})
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/packaging/release_archive.cmake)

# What carries the last commit's date is made at every build, so that it follows the last
# commit (packaging/dated_files.cmake): the manual page and the changelog, gzipped, where they
# are installed, and the time that cpack gives the package's files, unless SOURCE_DATE_EPOCH
# says otherwise, so that two packages of one commit are the same bytes.
if(WIN32)
  set(manual OFF)
else()
  set(manual ON)
endif()
add_custom_target(dated-files ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
          -DBINARY_DIR=${CMAKE_CURRENT_BINARY_DIR} -DVERSION=${PROJECT_VERSION}
          -DMANUAL=${manual} -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/dated_files.cmake
  BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/source_date.cmake
  COMMENT "Dating what carries the last commit's date")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/source_date.cmake)
# The MinGW linker stamps the program's PE header with the time of the link, or with
# SOURCE_DATE_EPOCH where that is set: the program is linked with the last commit's time
# (packaging/dated_link.cmake), and linked again whenever that time changes.
if(MINGW)
  add_dependencies(matrix-report dated-files)
  set_target_properties(matrix-report PROPERTIES
    CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-DSOURCE_DATE=${CMAKE_CURRENT_BINARY_DIR}/source_date.cmake;-P;${CMAKE_CURRENT_SOURCE_DIR}/packaging/dated_link.cmake;--"
    LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/source_date.cmake)
endif()

# A cmake --install records the files it put in place, each with its SHA-256, in a manifest
# under the prefix, and the folders it made in a list that the manifest lists too
# (packaging/write_manifest.cmake), and installs beside them the script that removes them
# again: cmake -P <prefix>/share/matrix-report/uninstall.cmake. A CMake script, since CMake is
# there wherever cmake --install ran, the same on Windows, and hashes as the install did;
# installed, since it must work once the build tree is gone. A package is removed by its own
# tools, so none of them goes into one.
function(matrix_report_install_uninstall)
  file(READ packaging/file_with_content.cmake MATRIX_REPORT_FILE_WITH_CONTENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/file_with_content.cmake)
  configure_file(packaging/uninstall.cmake.in uninstall/uninstall.cmake @ONLY)
  install_into(${MATRIX_REPORT_MANIFEST_DIR}
               FILES ${CMAKE_CURRENT_BINARY_DIR}/uninstall/uninstall.cmake COMPONENT uninstall)
  install(SCRIPT packaging/write_manifest.cmake COMPONENT uninstall)
endfunction()
# Deferred to the end of the top-level CMakeLists.txt, so that the manifest is written after
# every other install rule, those of subdirectories included, has put its files in place.
cmake_language(DEFER CALL matrix_report_install_uninstall)
# CPack stages the program component alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_CURRENT_BINARY_DIR};${PROJECT_NAME};program;/")
include(CPack)
