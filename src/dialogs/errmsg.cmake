list(APPEND TOLMARSH_UI_SOURCES
  dialogs/UntErrMsg.cpp
)
