# What every other folder builds on: errors, the seams, the handler guard, start-up rules.
list(APPEND TOLMARSH_CORE_SOURCES
  foundation/Seams.cpp
  foundation/TolmarshError.cpp
  foundation/StartupChecks.cpp
  foundation/VisibleText.cpp
)
