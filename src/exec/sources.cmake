list(APPEND TOLMARSH_CORE_SOURCES
  exec/BusyCursor.cpp
  exec/ErrorComposer.cpp
  exec/MarkerWatch.cpp
  exec/OracleLocator.cpp
  exec/ConsoleRunner.cpp
  exec/ScriptRunner.cpp
  exec/WrapperFile.cpp
)
list(APPEND TOLMARSH_UI_SOURCES
)
