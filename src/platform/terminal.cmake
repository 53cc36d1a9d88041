list(APPEND TOLMARSH_CORE_SOURCES
  platform/Terminal.cpp
)
