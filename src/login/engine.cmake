list(APPEND TOLMARSH_CORE_SOURCES
  login/LoginBatchHost.cpp
)
