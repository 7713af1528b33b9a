# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install`: the parts of the install that
# depend on where it goes.

# The layout chosen for this install (see layout.cmake) gives
# TARVOKIA_PROGRAM_DIR, TARVOKIA_DATA_DIR and TARVOKIA_COMMAND_DIR.

# What this script makes is made first in a scratch folder of its own and
# then installed from there, as every other file is: so it takes the fixed
# modes of the install (see layout.cmake), and so do the folders made for
# it, whatever the installer's umask. The folder is this install's alone,
# as two installs from one build folder may run at once.
string(RANDOM LENGTH 12 _scratch)
set(_scratch "${TARVOKIA_INSTALL_SCRATCH}/${_scratch}")
file(REMOVE_RECURSE "${_scratch}")
file(MAKE_DIRECTORY "${_scratch}")

# The game reads bmp/ beside its program. Where the pictures have a folder
# of their own, a relative link stands there for it.
if(NOT TARVOKIA_DATA_DIR STREQUAL TARVOKIA_PROGRAM_DIR)
  file(REMOVE_RECURSE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TARVOKIA_PROGRAM_DIR}/bmp")
  file(RELATIVE_PATH _target "/${TARVOKIA_PROGRAM_DIR}" "/${TARVOKIA_DATA_DIR}/bmp")
  file(CREATE_LINK "${_target}" "${_scratch}/bmp" SYMBOLIC)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${TARVOKIA_PROGRAM_DIR}" TYPE FILE
       FILES "${_scratch}/bmp")
endif()

# bin/tarvokia -> ../lib/tarvokia/tarvokia (or games/tarvokia ->
# ../lib/games/tarvokia/tarvokia), relative so that a staged tree works
# wherever it is unpacked.
file(REMOVE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TARVOKIA_COMMAND_DIR}/tarvokia")
file(RELATIVE_PATH _target "/${TARVOKIA_COMMAND_DIR}" "/${TARVOKIA_PROGRAM_DIR}/tarvokia")
file(CREATE_LINK "${_target}" "${_scratch}/tarvokia" SYMBOLIC)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${TARVOKIA_COMMAND_DIR}" TYPE FILE
     FILES "${_scratch}/tarvokia")

# The desktop entry starts the launcher by its absolute path. A path with
# blanks or other special characters is quoted as desktop entries want it,
# and a value of the file escapes its backslashes and percent signs again.
set(_exec "${CMAKE_INSTALL_PREFIX}/${TARVOKIA_PROGRAM_DIR}/tarvokia-desktop")
if(_exec MATCHES "[] \t\n\"'\\\\<>~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" _exec "${_exec}")
  set(_exec "\"${_exec}\"")
endif()
string(REPLACE "\\" "\\\\" _exec "${_exec}")
string(REPLACE "%" "%%" _exec "${_exec}")
set(TARVOKIA_DESKTOP_EXEC "${_exec}")
file(READ "${TARVOKIA_DESKTOP_IN}" _entry)
string(CONFIGURE "${_entry}" _entry @ONLY)
file(WRITE "${_scratch}/${TARVOKIA_APP_ID}.desktop" "${_entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     FILES "${_scratch}/${TARVOKIA_APP_ID}.desktop")

file(REMOVE_RECURSE "${_scratch}")
