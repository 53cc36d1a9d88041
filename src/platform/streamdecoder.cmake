list(APPEND TOLMARSH_CORE_SOURCES
  platform/StreamDecoder.cpp
)
