# SPDX-License-Identifier: GPL-3.0-or-later
# Where the game started from the desktop menu keeps its saved game, decided
# here once: the folder TARVOKIA_SAVE_FOLDER in the player's data folder,
# which is $TARVOKIA_DATA_HOME_VARIABLE where that is an absolute path, else
# TARVOKIA_DATA_HOME_DEFAULT under the home folder. The menu's launcher goes
# there, and --help and the manual page name it, each made from these.
set(TARVOKIA_DATA_HOME_VARIABLE XDG_DATA_HOME)
set(TARVOKIA_DATA_HOME_DEFAULT .local/share)
set(TARVOKIA_SAVE_FOLDER tarvokia)
# The folder as the player reads it, and where the data folder is set.
set(TARVOKIA_MENU_SAVE_FOLDER "~/${TARVOKIA_DATA_HOME_DEFAULT}/${TARVOKIA_SAVE_FOLDER}")
set(TARVOKIA_MENU_SAVE_FOLDER_SET "\$${TARVOKIA_DATA_HOME_VARIABLE}/${TARVOKIA_SAVE_FOLDER}")
