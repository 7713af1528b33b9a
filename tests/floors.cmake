# SPDX-License-Identifier: GPL-3.0-or-later
# Every include of the game's source folders keeps to the floors of
# floors.cmake: a folder includes itself and the folders it stands on,
# nothing above it or beside it.
#   cmake -DROOT=<source folder> -P floors.cmake
# ROOT may be any tree with folders of those names (the tests plant one).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../floors.cmake)

set(wrong "")

# The table itself: each folder stands only on folders below it, so the
# folders' includes cannot go round in a cycle.
set(below "")
foreach(floor IN LISTS TARVOKIA_FLOORS)
  foreach(under IN LISTS TARVOKIA_FLOOR_${floor})
    if(NOT under IN_LIST below AND NOT under STREQUAL "Qt")
      string(APPEND wrong "\n  floors.cmake: ${floor} stands on ${under}, which is not below it")
    endif()
  endforeach()
  list(APPEND below ${floor})
endforeach()

foreach(floor IN LISTS TARVOKIA_FLOORS)
  set(allowed ${floor} ${TARVOKIA_FLOOR_${floor}})
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${floor}/*.cpp ${ROOT}/${floor}/*.h)
  foreach(source IN LISTS sources)
    get_filename_component(here ${ROOT}/${source} DIRECTORY)
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*$" "\\1;\\2" found "${line}")
      list(GET found 0 quote)
      list(GET found 1 name)
      # Which folder the header lies in: beside the file first (for a
      # quoted name), then from the top of the tree; a Qt header by its name.
      set(folder "")
      if(quote STREQUAL "\"" AND EXISTS ${here}/${name})
        get_filename_component(path ${here}/${name} ABSOLUTE)
      elseif(EXISTS ${ROOT}/${name})
        get_filename_component(path ${ROOT}/${name} ABSOLUTE)
      elseif(name MATCHES "^Q")
        set(folder Qt)
      elseif(quote STREQUAL "<")
        continue() # the standard library or the system's
      else()
        string(APPEND wrong "\n  ${source}: ${name} is no header of the game")
        continue()
      endif()
      if(NOT folder)
        get_filename_component(top ${ROOT} ABSOLUTE)
        file(RELATIVE_PATH inside ${top} ${path})
        string(REGEX REPLACE "/.*$" "" folder "${inside}")
      endif()
      if(NOT folder IN_LIST allowed)
        string(APPEND wrong "\n  ${source}: ${name} (${floor} does not stand on ${folder})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(wrong)
  message(FATAL_ERROR "These includes leave their floor (floors.cmake says which folders each may include):${wrong}")
endif()
