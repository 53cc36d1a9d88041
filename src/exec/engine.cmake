list(APPEND TOLMARSH_CORE_SOURCES
  exec/BatchEngine.cpp
)
