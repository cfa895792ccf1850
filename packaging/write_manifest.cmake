# Run by `cmake --install` after every other file is in place: writes the install's manifest,
# one line per file in the form sha256sum writes and checks, "<SHA-256>  <path>", each path
# relative to the prefix, so that the same install can be undone under a DESTDIR or the prefix
# checked with `sha256sum -c`. The uninstall script beside it reads it.
#
# Takes matrix_report_manifest, the manifest's path under the prefix. CMake's install keeps in
# CMAKE_INSTALL_MANIFEST_FILES what it has put in place so far, as absolute paths without the
# DESTDIR.

# The install has taken any trailing slash off the prefix, so that "/" is empty here, and made
# a relative prefix absolute from this folder.
if(CMAKE_INSTALL_PREFIX STREQUAL "")
  set(root /)
else()
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
             NORMALIZE OUTPUT_VARIABLE root)
endif()

set(installed ${CMAKE_INSTALL_MANIFEST_FILES})
list(REMOVE_DUPLICATES installed)
set(lines "")
foreach(file IN LISTS installed)
  cmake_path(NORMAL_PATH file OUTPUT_VARIABLE normal)
  cmake_path(IS_PREFIX root "${normal}" under_root)
  if(NOT under_root)
    message(FATAL_ERROR
            "${file} lies outside the prefix ${root}, which the manifest's paths are "
            "relative to")
  endif()
  file(RELATIVE_PATH path "${root}" "${normal}")
  file(SHA256 "$ENV{DESTDIR}${file}" hash)
  string(APPEND lines "${hash}  ${path}\n")
endforeach()

cmake_path(APPEND root "${matrix_report_manifest}" OUTPUT_VARIABLE manifest)
message(STATUS "Installing: $ENV{DESTDIR}${manifest}")
file(WRITE "$ENV{DESTDIR}${manifest}" "${lines}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${manifest}")
