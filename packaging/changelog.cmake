# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DIN=CHANGELOG.md -DOUT=changelog -DPACKAGE=name -DMAINTAINER=who -P changelog.cmake
#
# Writes the changelog of the repository in the form Debian keeps the
# changelog of a package whose source is its own:
#
#   tarvokia (1.0.0) unstable; urgency=medium
#
#     * The first release.
#     * The game:
#       - A hero walks ...
#
#    -- The Tarvokia developers <...>  Wed, 23 Dec 2026 00:00:00 +0000
#
# from the release headings "## 1.0.0 (2026-12-23)", the sections "### ..."
# and the plain text and "- " items under them; code marks are dropped.
file(STRINGS "${IN}" lines)
set(out "")
set(release "")
set(date "")

function(close_release)
  if(release STREQUAL "")
    return()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C date -u -R -d "${date} 00:00:00 UTC"
                  OUTPUT_VARIABLE when OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "no date from ${date} in ${IN}")
  endif()
  string(APPEND out "\n -- ${MAINTAINER}  ${when}\n")
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(indent "")
foreach(line IN LISTS lines)
  string(REPLACE "`" "" line "${line}")
  if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
    close_release()
    if(NOT out STREQUAL "")
      string(APPEND out "\n")
    endif()
    set(release "${CMAKE_MATCH_1}")
    set(date "${CMAKE_MATCH_2}")
    string(APPEND out "${PACKAGE} (${release}) unstable; urgency=medium\n\n")
    set(indent "")
  elseif(release STREQUAL "" OR line STREQUAL "")
    # The title and the words before the first release are not part of it.
    set(indent "")
  elseif(line MATCHES "^### (.*)$")
    string(APPEND out "  * ${CMAKE_MATCH_1}:\n")
  elseif(line MATCHES "^- (.*)$")
    string(APPEND out "    - ${CMAKE_MATCH_1}\n")
    set(indent "      ")
  elseif(line MATCHES "^  +(.*)$" AND NOT indent STREQUAL "")
    string(APPEND out "${indent}${CMAKE_MATCH_1}\n")
  elseif(indent STREQUAL "")
    string(APPEND out "  * ${line}\n")
    set(indent "    ")
  else()
    string(APPEND out "${indent}${line}\n")
  endif()
endforeach()
close_release()
if(release STREQUAL "")
  message(FATAL_ERROR "no release heading \"## VERSION (YYYY-MM-DD)\" in ${IN}")
endif()
file(WRITE "${OUT}" "${out}")
