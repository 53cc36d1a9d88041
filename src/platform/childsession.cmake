list(APPEND TOLMARSH_CORE_SOURCES
  platform/ChildSession.cpp
  platform/NameLock.cpp
)
