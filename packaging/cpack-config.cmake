# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it installs the game into the package's tree.
#
# The Debian package is in Section games and so takes Debian's layout of
# games (see layout.cmake); cpack runs the install in its own process, which
# sees this variable.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{TARVOKIA_GAMES_LAYOUT} ON)
endif()
