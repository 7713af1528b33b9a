# Run by `cmake --install` (and by cpack): the parts of the install that
# depend on where it goes.

# bin/tarvokia -> ../lib/tarvokia/tarvokia, relative so that a staged tree
# works wherever it is unpacked.
set(_bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
message(STATUS "Installing: ${_bin}/tarvokia")
file(MAKE_DIRECTORY "${_bin}")
file(REMOVE "${_bin}/tarvokia")
file(CREATE_LINK "../${TARVOKIA_INSTALL_DIR}/tarvokia" "${_bin}/tarvokia" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_bin}/tarvokia")

# The desktop entry starts the launcher by its absolute path. A path with
# blanks or other special characters is quoted as desktop entries want it,
# and a value of the file escapes its backslashes and percent signs again.
set(_exec "${CMAKE_INSTALL_PREFIX}/${TARVOKIA_INSTALL_DIR}/tarvokia-desktop")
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
