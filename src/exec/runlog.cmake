list(APPEND TOLMARSH_CORE_SOURCES
  exec/RunLog.cpp
)
# The log's head names the version that wrote it.
set_source_files_properties(exec/RunLog.cpp PROPERTIES COMPILE_DEFINITIONS "TOLMARSH_VERSION=\"${PROJECT_VERSION}\"")
