# SPDX-License-Identifier: GPL-3.0-or-later
# Run at the start of every install (see layout.cmake), the package's too: makes
# the folders that the install puts its files into, each one that is
# missing, from the top, rwxr-xr-x.
#
# An install makes the folders it needs with the mode it is given less the
# installer's umask, so that under umask 077 every folder would be
# rwx------ (and the game out of reach of every other user), and the
# package's bytes would follow the umask of the one who built it. Folders
# that are there already keep the mode they have.
#
# TARVOKIA_INSTALL_FOLDERS: the folders under the prefix.
foreach(_folder IN LISTS TARVOKIA_INSTALL_FOLDERS)
  string(REPLACE "/" ";" _steps "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${_folder}")
  set(_path "")
  foreach(_step IN LISTS _steps)
    if(_step STREQUAL "")
      continue()
    endif()
    string(APPEND _path "/${_step}")
    if(NOT EXISTS "${_path}")
      file(MAKE_DIRECTORY "${_path}")
      file(CHMOD "${_path}" PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
    endif()
  endforeach()
endforeach()
