list(APPEND TOLMARSH_CORE_SOURCES
  login/LoginState.cpp
  login/WindowTexts.cpp
  login/SavedConnectionFile.cpp
  login/AccountMenu.cpp
  login/ConnectionTester.cpp
)
list(APPEND TOLMARSH_UI_SOURCES
  login/RefusedCharsValidator.cpp
  login/TLimitedEdit.cpp
  login/UntLogin.cpp
  login/TPasswordStyle.cpp
)
