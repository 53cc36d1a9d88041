list(APPEND TOLMARSH_CORE_SOURCES
  exec/RunLog.cpp
)
