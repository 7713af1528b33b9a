# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DSOURCE=<source folder> -DOUT=<scratch file> -P debian_changelog.cmake
#
# The Debian package's changelog is CHANGELOG.md in Debian's form, signed
# by the package's maintainer, as packaging/changelog.cmake writes it.
file(STRINGS "${SOURCE}/debian/control" maintainer REGEX "^Maintainer: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Maintainer: " "" maintainer "${maintainer}")
set(write "${CMAKE_COMMAND}" -DIN=${SOURCE}/CHANGELOG.md -DPACKAGE=tarvokia
    "-DMAINTAINER=${maintainer}")
set(script -P ${SOURCE}/packaging/changelog.cmake)
execute_process(COMMAND ${write} -DOUT=${OUT} ${script} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "packaging/changelog.cmake failed: ${rc}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}" "${SOURCE}/debian/changelog"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "debian/changelog is not CHANGELOG.md in Debian's form; write it again:\n"
                      "  cmake -DIN=CHANGELOG.md -DPACKAGE=tarvokia '-DMAINTAINER=${maintainer}'"
                      " -DOUT=debian/changelog -P packaging/changelog.cmake")
endif()
