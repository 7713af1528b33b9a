# SPDX-License-Identifier: GPL-3.0-or-later
# Prepares what the install tests look at, from a built tree BUILD_DIR:
#   WHAT=stage  a fresh `cmake --install` into OUT with DESTDIR, prefix /usr;
#   WHAT=deb    a fresh Debian package in OUT, and its files unpacked in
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
  execute_process(COMMAND sh -c "umask 002 && exec \"$0\" \"$@\""
                          "${CPACK_COMMAND}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake"
                          -B "${OUT}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed: ${rc}")
  endif()
  file(GLOB debs "${OUT}/tarvokia_*.deb")
  list(LENGTH debs n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "cpack made ${n} packages: ${debs}")
  endif()
  execute_process(COMMAND dpkg-deb -x ${debs} "${OUT}/root" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed: ${rc}")
  endif()
else()
  message(FATAL_ERROR "WHAT must be stage or deb")
endif()
