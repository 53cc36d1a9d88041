list(APPEND TOLMARSH_CORE_SOURCES
  scripts/BatchProgress.cpp
)
