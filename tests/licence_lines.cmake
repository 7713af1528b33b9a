# SPDX-License-Identifier: GPL-3.0-or-later
# Every source, build and script file names its licence in its first lines:
#   cmake -DROOT=<source folder> -P licence_lines.cmake
cmake_minimum_required(VERSION 3.25)
# The folders of floors.cmake, and those that lie outside its floors.
include(${CMAKE_CURRENT_LIST_DIR}/../floors.cmake)
set(folders ${TARVOKIA_FLOORS} tools bench tests packaging assets scripts)
set(files ${ROOT}/CMakeLists.txt ${ROOT}/floors.cmake ${ROOT}/.ci/run)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found
    ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h
    ${ROOT}/${folder}/CMakeLists.txt ${ROOT}/${folder}/*.cmake)
  list(APPEND files ${found})
endforeach()
file(GLOB scripts ${ROOT}/scripts/*)
list(APPEND files ${scripts})
file(GLOB ci ${ROOT}/.ci/*)
list(APPEND files ${ci})
list(REMOVE_DUPLICATES files)

set(unnamed "")
foreach(f IN LISTS files)
  file(STRINGS ${f} head LIMIT_COUNT 3)
  if(NOT head MATCHES "SPDX-License-Identifier: ")
    string(APPEND unnamed "\n  ${f}")
  endif()
endforeach()
if(unnamed)
  message(FATAL_ERROR "These files name no licence (add an SPDX-License-Identifier line):${unnamed}")
endif()
