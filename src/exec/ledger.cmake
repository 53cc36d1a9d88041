list(APPEND TOLMARSH_CORE_SOURCES
  exec/TextNormaliser.cpp
  exec/ScriptDigest.cpp
  exec/LedgerState.cpp
  exec/RunLedger.cpp
)
