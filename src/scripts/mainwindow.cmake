list(APPEND TOLMARSH_UI_SOURCES
  scripts/StatusImages.cpp
  scripts/TGridFooter.cpp
  scripts/TGridDelegate.cpp
  scripts/TScriptGridView.cpp
  scripts/TButtonEdit.cpp
  scripts/TElidedLabel.cpp
  scripts/UntMain.cpp
)
