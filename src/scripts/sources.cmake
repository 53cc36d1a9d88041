list(APPEND TOLMARSH_CORE_SOURCES
  scripts/TScriptGrid.cpp
  scripts/FolderLoader.cpp
  scripts/ListCommands.cpp
)
list(APPEND TOLMARSH_UI_SOURCES
)
