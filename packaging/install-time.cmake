# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install` (and by cpack): the parts of the install that
# depend on where it goes.

# The layout chosen for this install (see layout.cmake) gives
# TARVOKIA_PROGRAM_DIR, TARVOKIA_DATA_DIR and TARVOKIA_COMMAND_DIR.

# The game reads bmp/ beside its program. Where the pictures have a folder
# of their own, a relative link stands there for it.
if(NOT TARVOKIA_DATA_DIR STREQUAL TARVOKIA_PROGRAM_DIR)
  set(_link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TARVOKIA_PROGRAM_DIR}/bmp")
  message(STATUS "Installing: ${_link}")
  file(REMOVE_RECURSE "${_link}")
  file(RELATIVE_PATH _target "/${TARVOKIA_PROGRAM_DIR}" "/${TARVOKIA_DATA_DIR}/bmp")
  file(CREATE_LINK "${_target}" "${_link}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_link}")
endif()

# bin/tarvokia -> ../lib/tarvokia/tarvokia (or games/tarvokia ->
# ../lib/games/tarvokia/tarvokia), relative so that a staged tree works
# wherever it is unpacked.
set(_bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TARVOKIA_COMMAND_DIR}")
message(STATUS "Installing: ${_bin}/tarvokia")
file(MAKE_DIRECTORY "${_bin}")
file(REMOVE "${_bin}/tarvokia")
file(RELATIVE_PATH _target "/${TARVOKIA_COMMAND_DIR}" "/${TARVOKIA_PROGRAM_DIR}/tarvokia")
file(CREATE_LINK "${_target}" "${_bin}/tarvokia" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_bin}/tarvokia")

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
set(_entry_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${TARVOKIA_APP_ID}.desktop")
message(STATUS "Installing: ${_entry_file}")
file(WRITE "${_entry_file}" "${_entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_entry_file}")
