# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DGZIP=gzip -DIN=file -DOUT=file.gz -P gzip.cmake
#
# Compresses IN into OUT as Debian wants its manual pages and changelogs:
# at the best level, without the file's name and time, so that the same
# text gives the same bytes.
execute_process(COMMAND "${GZIP}" -9n -c "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "gzip failed on ${IN}: ${rc}")
endif()
