list(APPEND TOLMARSH_CORE_SOURCES
)
list(APPEND TOLMARSH_UI_SOURCES
  dialogs/UntFolderMsg.cpp
  dialogs/TFolderModel.cpp
)
