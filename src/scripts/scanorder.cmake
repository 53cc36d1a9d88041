list(APPEND TOLMARSH_CORE_SOURCES
  scripts/ScanOrder.cpp
)
