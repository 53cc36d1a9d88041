list(APPEND TOLMARSH_CORE_SOURCES
  exec/ScriptEncoding.cpp
  exec/ClientCharset.cpp
  exec/EncodingCheck.cpp
  exec/ConnectLine.cpp
  exec/InvalidObjectsProbe.cpp
  exec/InvalidObjectsReport.cpp
)
