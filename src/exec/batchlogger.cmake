list(APPEND TOLMARSH_CORE_SOURCES
  exec/BatchLogger.cpp
)
