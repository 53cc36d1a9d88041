list(APPEND TOLMARSH_CORE_SOURCES
  scripts/GridBatchRows.cpp
)
