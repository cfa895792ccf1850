# Run by `cmake --install` after every other file is in place: writes the list of the folders
# the install made, one path a line, and the install's manifest, one line per file in the form
# sha256sum writes and checks, "<SHA-256>  <path>", the folder list among them. Each path is
# relative to the prefix, so that the same install can be undone under a DESTDIR or the prefix
# checked with `sha256sum -c`. The uninstall script beside them reads both.
#
# Takes matrix_report_manifest and matrix_report_folder_list, their paths under the prefix, and
# what packaging/begin_install.cmake set: matrix_report_root, the prefix, and
# matrix_report_made_folders. CMake's install keeps in CMAKE_INSTALL_MANIFEST_FILES what it has
# put in place so far, as absolute paths without the DESTDIR.

block(PROPAGATE CMAKE_INSTALL_MANIFEST_FILES)
  set(root "${matrix_report_root}")
  cmake_path(APPEND root "${matrix_report_folder_list}" OUTPUT_VARIABLE folder_list)
  set(folders "")
  foreach(folder IN LISTS matrix_report_made_folders)
    string(APPEND folders "${folder}\n")
  endforeach()
  # Whatever lies in the place of the install's own two files goes first: writing into a FIFO
  # there would wait for a reader for good.
  cmake_path(APPEND root "${matrix_report_manifest}" OUTPUT_VARIABLE manifest)
  file(REMOVE "$ENV{DESTDIR}${folder_list}" "$ENV{DESTDIR}${manifest}")
  message(STATUS "Installing: $ENV{DESTDIR}${folder_list}")
  file(WRITE "$ENV{DESTDIR}${folder_list}" "${folders}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${folder_list}")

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

  message(STATUS "Installing: $ENV{DESTDIR}${manifest}")
  file(WRITE "$ENV{DESTDIR}${manifest}" "${lines}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${manifest}")
endblock()
