# SPDX-License-Identifier: GPL-3.0-or-later
# Where an install puts the game. There are two layouts:
#
#   an install into a prefix     PREFIX/bin/tarvokia -> ../lib/tarvokia/tarvokia
#                                the pictures in PREFIX/lib/tarvokia/bmp
#   Debian's layout of games     PREFIX/games/tarvokia -> ../lib/games/tarvokia/tarvokia
#                                the pictures in PREFIX/share/games/tarvokia/bmp,
#                                which are the same on every architecture, and
#                                PREFIX/lib/games/tarvokia/bmp -> ../../../share/games/tarvokia/bmp
#
# so the game finds its pictures in bmp/ beside the program either way. The layout is
# chosen when the install runs, so that one build folder gives both:
# `cmake --install` takes the option TARVOKIA_GAMES_LAYOUT (off unless a
# packager turns it on) or, when it is set, the environment variable of the
# same name, which debian/rules sets for the Debian package.
# Every folder an install makes is rwxr-xr-x and every file it writes
# rw-r--r-- (a program rwxr-xr-x), whatever the umask of the one who
# installs or packages: the same source gives the same tree and the same
# package under a umask of 002 or 077 too. The install makes its folders
# first, with that mode (folders.cmake), as the install rules would make
# them with the mode less the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(GNUInstallDirs)

option(TARVOKIA_GAMES_LAYOUT "Install in the layout of Debian's games (PREFIX/games, PREFIX/lib/games)" OFF)

install(CODE "set(TARVOKIA_GAMES_LAYOUT ${TARVOKIA_GAMES_LAYOUT})")
install(CODE [[
  if(NOT "$ENV{TARVOKIA_GAMES_LAYOUT}" STREQUAL "")
    set(TARVOKIA_GAMES_LAYOUT "$ENV{TARVOKIA_GAMES_LAYOUT}")
  endif()
  if(TARVOKIA_GAMES_LAYOUT)
    set(TARVOKIA_PROGRAM_DIR lib/games/tarvokia)
    set(TARVOKIA_DATA_DIR share/games/tarvokia)
    set(TARVOKIA_COMMAND_DIR games)
  else()
    set(TARVOKIA_PROGRAM_DIR lib/tarvokia)
    set(TARVOKIA_DATA_DIR lib/tarvokia)
    set(TARVOKIA_COMMAND_DIR bin)
  endif()
]])

# The program's folder and the pictures' in install rules, as the running
# install chose them.
set(TARVOKIA_INSTALL_DIR "\${TARVOKIA_PROGRAM_DIR}")
set(TARVOKIA_DATA_INSTALL_DIR "\${TARVOKIA_DATA_DIR}")

# The folders the install puts files into, made first (see above): a file
# installed into a folder not named here fails the install tests under
# umask 077.
set(_folders
    "\${TARVOKIA_PROGRAM_DIR}" "\${TARVOKIA_DATA_DIR}/bmp" "\${TARVOKIA_COMMAND_DIR}"
    share/applications share/metainfo ${CMAKE_INSTALL_MANDIR}/man6 ${CMAKE_INSTALL_DOCDIR})
foreach(size IN LISTS TARVOKIA_ICON_SIZES)
  list(APPEND _folders ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(CODE "
  set(TARVOKIA_INSTALL_FOLDERS \"${_folders}\")
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  include(\"${CMAKE_CURRENT_LIST_DIR}/folders.cmake\")
")
