list(APPEND TOLMARSH_CORE_SOURCES
  app/Seams.cpp
  app/TolmarshError.cpp
  app/StartupChecks.cpp
)
list(APPEND TOLMARSH_UI_SOURCES
)
