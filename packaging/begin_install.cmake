# Run by `cmake --install` before any file goes in: refuses a prefix whose files the manifest
# could not record, since an install without a manifest could not be undone, and notes which
# folders the install makes, so that the uninstall removes those and no others
# (packaging/write_manifest.cmake records them).
#
# Takes matrix_report_destinations, the folders that the install puts files in, relative to the
# prefix, and matrix_report_manifest and matrix_report_folder_list, where under the prefix an
# earlier install wrote its manifest and listed the folders it made. Sets matrix_report_root,
# the prefix, and matrix_report_made_folders, each folder at or above a destination, relative
# to the prefix, that is not there yet or that an earlier install made.

# The install has taken any trailing slash off the prefix, so that "/" is empty here, and made
# a relative prefix absolute from this folder.
if(CMAKE_INSTALL_PREFIX STREQUAL "")
  set(matrix_report_root /)
else()
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
             NORMALIZE OUTPUT_VARIABLE matrix_report_root)
endif()

# The install runs with CMake's oldest policies; the block sets them for its own code alone.
block(PROPAGATE matrix_report_made_folders)
  cmake_policy(VERSION 3.25)
  # The folders that an earlier install made here, as its folder list gives them while the
  # list is as that install wrote it, by the hash its manifest holds.
  cmake_path(APPEND matrix_report_root "${matrix_report_folder_list}" OUTPUT_VARIABLE earlier)
  cmake_path(APPEND matrix_report_root "${matrix_report_manifest}" OUTPUT_VARIABLE manifest)
  set(earlier_folders "")
  include("${CMAKE_CURRENT_LIST_DIR}/file_with_content.cmake")
  file_with_content("$ENV{DESTDIR}${earlier}" earlier_readable)
  file_with_content("$ENV{DESTDIR}${manifest}" manifest_readable)
  if(earlier_readable AND manifest_readable)
    content_hash("$ENV{DESTDIR}${earlier}" hash)
    file(STRINGS "$ENV{DESTDIR}${manifest}" lines)
    list(FIND lines "${hash}  ${matrix_report_folder_list}" recorded)
    if(recorded GREATER -1)
      file(STRINGS "$ENV{DESTDIR}${earlier}" earlier_folders)
    endif()
  endif()

  # The installed files reach write_manifest.cmake as a CMake list, which splits a path at a ";"
  # and joins two at a "[" or "]" left open: each destination is tried in such a list first.
  set(probe "")
  set(destinations 0)
  set(matrix_report_made_folders "")
  foreach(destination IN LISTS matrix_report_destinations)
    cmake_path(APPEND matrix_report_root "${destination}" OUTPUT_VARIABLE folder)
    cmake_path(NORMAL_PATH folder)
    cmake_path(IS_PREFIX matrix_report_root "${folder}" NORMALIZE under_root)
    if(NOT under_root)
      message(FATAL_ERROR
              "${folder} lies outside the prefix ${matrix_report_root}, which the manifest's "
              "paths are relative to")
    endif()
    list(APPEND probe "${folder}/file")
    math(EXPR destinations "${destinations} + 1")
    # The destination and each folder above it, up to the prefix.
    file(RELATIVE_PATH path "${matrix_report_root}" "${folder}")
    while(NOT path STREQUAL "")
      cmake_path(APPEND matrix_report_root "${path}" OUTPUT_VARIABLE folder)
      if(NOT IS_DIRECTORY "$ENV{DESTDIR}${folder}" OR path IN_LIST earlier_folders)
        list(APPEND matrix_report_made_folders "${path}")
      endif()
      cmake_path(GET path PARENT_PATH path)
    endwhile()
  endforeach()
  list(LENGTH probe listed)
  if(NOT listed EQUAL destinations)
    message(FATAL_ERROR
            "cannot install into ${matrix_report_root}: a CMake list, which the manifest is made "
            "from, cannot carry its paths (a \";\", or a \"[\" or \"]\" left open)")
  endif()
  list(REMOVE_DUPLICATES matrix_report_made_folders)
  list(SORT matrix_report_made_folders)
endblock()
