list(APPEND TOLMARSH_CORE_SOURCES
  login/LoginState.cpp
  login/WindowTexts.cpp
)
list(APPEND TOLMARSH_UI_SOURCES
)
