# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DAPPSTREAMCLI=appstreamcli -DWHAT=validate|validate-tree -DFILE=path -P appstream.cmake
#
# Validates the AppStream description at the pedantic level and fails on
# anything it finds but the hint that the id has upper-case letters: the id
# io.github.tarvokia.Tarvokia names the desktop entry, the icon and the
# window's application, and changing it would break what installs know it by.
set(allowed cid-contains-uppercase-letter)

execute_process(COMMAND "${APPSTREAMCLI}" ${WHAT} --no-net --pedantic --format=yaml "${FILE}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}${err}")
string(REGEX MATCHALL "\n- tag: [^\n]+" tags "${out}")
set(found)
foreach(tag IN LISTS tags)
  string(REGEX REPLACE "^\n- tag: " "" tag "${tag}")
  list(APPEND found "${tag}")
endforeach()
list(REMOVE_ITEM found ${allowed})
if(NOT rc EQUAL 0 OR found)
  message(FATAL_ERROR "appstreamcli ${WHAT} (exit ${rc}) found: ${found}")
endif()
if(NOT out MATCHES "Passed: yes")
  message(FATAL_ERROR "appstreamcli ${WHAT} did not pass")
endif()
