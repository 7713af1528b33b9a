# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack before it makes the Debian package and after, before it
# copies the package out: the package's folders and the members of its
# outer archive get fixed modes, whatever the builder's umask, so that the
# same source gives the same package.
#
# Before: every folder of the tree cpack has installed the game into is the
# package's own, rwxr-xr-x. The install makes its own folders so
# (folders.cmake), but the top one, usr/, is cpack's.
cmake_policy(VERSION 3.25)
if(NOT DEFINED CPACK_PACKAGE_FILES)
  file(GLOB_RECURSE _entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  foreach(_entry IN LISTS _entries)
    if(IS_DIRECTORY "${_entry}" AND NOT IS_SYMLINK "${_entry}")
      file(CHMOD "${_entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
  return()
endif()

# After: a .deb is an ar archive of three members (debian-binary, control.tar.*
# and data.tar.*), and cpack gives each the mode its file had on the
# builder's disk, which follows the builder's umask: under umask 002 they
# are rw-rw-r--, under 077 rw-------, and the package's bytes differ. Each
# member is rw-r--r-- here, as dpkg-deb makes them, so that the same source
# gives the same package under any umask.
#
# An ar member's header is 60 bytes: its name (16), time (12), owner (6),
# group (6), mode in octal (8), size in decimal (10) and "`\n". The data
# follows, padded to an even length. The mode is written over in place.
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  file(READ "${_deb}" _magic LIMIT 8)
  if(NOT _magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${_deb} is not an ar archive")
  endif()
  file(SIZE "${_deb}" _end)
  set(_mode "${_deb}.mode")
  file(WRITE "${_mode}" "100644  ")
  set(_at 8)
  while(_at LESS _end)
    file(READ "${_deb}" _header OFFSET ${_at} LIMIT 60)
    string(SUBSTRING "${_header}" 48 10 _size)
    string(SUBSTRING "${_header}" 58 2 _fmag)
    string(STRIP "${_size}" _size)
    if(NOT _fmag STREQUAL "`\n" OR NOT _size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${_deb}: no ar member header at byte ${_at}")
    endif()
    math(EXPR _field "${_at} + 40")
    execute_process(COMMAND dd "if=${_mode}" "of=${_deb}" bs=1 "seek=${_field}" count=8
                            conv=notrunc status=none
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${_deb}: the mode of the member at byte ${_at} was not written: ${_rc}")
    endif()
    math(EXPR _at "${_at} + 60 + ${_size} + ${_size} % 2")
  endwhile()
  file(REMOVE "${_mode}")
endforeach()
