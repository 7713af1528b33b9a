# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it installs the game into the package's tree.
#
# The Debian package is in Section games and so takes Debian's layout of
# games (see layout.cmake); cpack runs the install in its own process, which
# sees this variable.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{TARVOKIA_GAMES_LAYOUT} ON)
endif()

# Two packages of one source are the same bytes: the archives take their
# file times from SOURCE_DATE_EPOCH. When the builder gives none, the time
# of the last commit stands for it, or in a source without its history the
# day of the newest release in the changelog.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_TARVOKIA_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _rc ERROR_QUIET)
  if(NOT _rc EQUAL 0 OR NOT _epoch MATCHES "^[0-9]+$")
    file(STRINGS "${CPACK_TARVOKIA_SOURCE_DIR}/CHANGELOG.md" _release
         REGEX "^## [^ ]+ \\([0-9]+-[0-9]+-[0-9]+\\)$" LIMIT_COUNT 1)
    string(REGEX REPLACE ".*\\((.*)\\)$" "\\1" _day "${_release}")
    execute_process(COMMAND date -u -d "${_day} 00:00:00 UTC" +%s
                    OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${_epoch}")
  message(STATUS "SOURCE_DATE_EPOCH=${_epoch}")
endif()
