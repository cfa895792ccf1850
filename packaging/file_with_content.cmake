# What the install's first rule and the uninstall script read of files under the prefix, where
# anything may have taken a file's place: shared by both, the build copying it into the
# uninstall script, which must work once the build tree is gone. file(SIZE) gives a FIFO or a
# device as empty, and reading one could wait for good or never end, so an empty file is never
# read; nor is one larger than any the install writes (its largest, the program, holds a few
# MiB), which could take hours to read: a sparse file holds terabytes without their bytes.

# Sets `out` to TRUE where `file` is a file of some bytes, 64 MiB at most, which can be read to
# its end: no link or folder, and nothing that file(SIZE) gives as empty.
function(file_with_content file out)
  set(${out} FALSE PARENT_SCOPE)
  if(EXISTS "${file}" AND NOT IS_SYMLINK "${file}" AND NOT IS_DIRECTORY "${file}")
    file(SIZE "${file}" bytes)
    if(bytes GREATER 0 AND bytes LESS_EQUAL 67108864)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Sets `out` to the SHA-256 of `file`'s content, or, unread, that of no bytes where it is not a
# file with content (above), which no file that the install writes matches; and to "" where it
# is no file, or a link or a folder.
function(content_hash file out)
  set(hash "")
  if(EXISTS "${file}" AND NOT IS_SYMLINK "${file}" AND NOT IS_DIRECTORY "${file}")
    file_with_content("${file}" readable)
    if(readable)
      file(SHA256 "${file}" hash)
    else()
      string(SHA256 hash "")
    endif()
  endif()
  set(${out} "${hash}" PARENT_SCOPE)
endfunction()
