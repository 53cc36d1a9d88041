list(APPEND TOLMARSH_CORE_SOURCES
  exec/PasswordRule.cpp
)
