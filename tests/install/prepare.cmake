# SPDX-License-Identifier: GPL-3.0-or-later
# Prepares what the install tests look at, from a built tree BUILD_DIR:
#   WHAT=stage  a fresh `cmake --install` into OUT with DESTDIR, prefix /usr;
#   WHAT=deb    the source and binary packages of SOURCE_DIR made afresh by
#               dpkg-buildpackage in OUT, and the game's files unpacked in
#               OUT/root with dpkg -x. The package is made under umask 002,
#               as on a system that gives each user a group of their own:
#               its modes must not follow it.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

if(WHAT STREQUAL "stage")
  set(ENV{DESTDIR} "${OUT}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
  endif()
elseif(WHAT STREQUAL "deb")
  # The source as it is now, the files git keeps and the new ones it does
  # not ignore, so that the package tests see what is being worked on, with
  # the modes a checkout gets under umask 022 whatever the user's.
  set(_tree "${OUT}/tarvokia")
  execute_process(COMMAND "${SOURCE_DIR}/debian/export-source" "${_tree}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "debian/export-source failed: ${rc}")
  endif()
  # The game alone: the tests have their own run, and the package is the
  # same without them.
  cmake_host_system_information(RESULT _cores QUERY NUMBER_OF_LOGICAL_CORES)
  if(NOT "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
    set(_cores "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
  endif()
  set(ENV{DEB_BUILD_OPTIONS} "nocheck parallel=${_cores}")
  set(ENV{DEB_BUILD_PROFILES} "nocheck")
  execute_process(COMMAND sh -c "umask 002 && exec dpkg-buildpackage -us -uc"
                  WORKING_DIRECTORY "${_tree}" OUTPUT_FILE "${OUT}/build.log"
                  ERROR_FILE "${OUT}/build.log" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(READ "${OUT}/build.log" log)
    message(FATAL_ERROR "${log}\ndpkg-buildpackage failed: ${rc} (its log: ${OUT}/build.log)")
  endif()
  file(GLOB debs "${OUT}/tarvokia_*.deb")
  list(LENGTH debs n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "dpkg-buildpackage made ${n} packages of the game: ${debs}")
  endif()
  execute_process(COMMAND dpkg-deb -x ${debs} "${OUT}/root" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed: ${rc}")
  endif()
else()
  message(FATAL_ERROR "WHAT must be stage or deb")
endif()
