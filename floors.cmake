# SPDX-License-Identifier: GPL-3.0-or-later
# The floors of the game's code. Each source folder stands on the folders
# named after it and includes only those (and itself): never a folder above
# it, never one beside it. The folders are listed from the ground up, and a
# folder stands only on folders listed before it, so the folders' includes
# can have no cycle. "Qt" is not a folder: it names the Qt headers, which
# only the window includes.
#
# The build makes each folder a library that links only the folders it
# stands on (tarvokia_floor below); tests/floors.cmake reads every include of
# these folders and holds them to this table.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25) # run on its own: see below
endif()
set(TARVOKIA_FLOORS core battle world items posix persist pictures play ui)
set(TARVOKIA_FLOOR_core "")
set(TARVOKIA_FLOOR_battle core)
set(TARVOKIA_FLOOR_world core battle)
set(TARVOKIA_FLOOR_items core)
set(TARVOKIA_FLOOR_posix "")
set(TARVOKIA_FLOOR_persist core posix)
set(TARVOKIA_FLOOR_pictures core posix)
set(TARVOKIA_FLOOR_play core battle world items persist)
set(TARVOKIA_FLOOR_ui core play pictures Qt)

# The folders are every list of source folders there is: the build, the
# format check, the licence check and scripts/tidy all take them from here,
# so a folder added to the table is built and checked with nothing else to
# edit. A folder that stands on Qt, directly or through a folder below it,
# is the window's and is built only with it; the others are the rules,
# which build without Qt.
set(TARVOKIA_QT_FLOORS "")
set(TARVOKIA_RULES_FLOORS "")
foreach(floor IN LISTS TARVOKIA_FLOORS)
  set(on_qt FALSE)
  foreach(below IN LISTS TARVOKIA_FLOOR_${floor})
    if(below STREQUAL "Qt" OR below IN_LIST TARVOKIA_QT_FLOORS)
      set(on_qt TRUE)
    endif()
  endforeach()
  if(on_qt)
    list(APPEND TARVOKIA_QT_FLOORS ${floor})
  else()
    list(APPEND TARVOKIA_RULES_FLOORS ${floor})
  endif()
endforeach()

# Run on its own (cmake -P floors.cmake) it prints the folders on one line,
# for scripts that are not CMake.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  string(REPLACE ";" " " folders "${TARVOKIA_FLOORS}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${folders}")
endif()

# The library tarvokia_NAME of folder NAME, from the given sources, linking
# the libraries of the folders it stands on.
function(tarvokia_floor name)
  add_library(tarvokia_${name} STATIC ${ARGN})
  target_include_directories(tarvokia_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(below IN LISTS TARVOKIA_FLOOR_${name})
    if(below IN_LIST TARVOKIA_FLOORS)
      target_link_libraries(tarvokia_${name} PUBLIC tarvokia_${below})
    endif()
  endforeach()
endfunction()
