list(APPEND TOLMARSH_CORE_SOURCES
  platform/RegistryKeyPath.cpp
  platform/MemoryRegistry.cpp
  platform/PosixRegistry.cpp
  platform/SystemCodec.cpp
  platform/FileTest.cpp
  platform/OwnFolder.cpp
)
list(APPEND TOLMARSH_UI_SOURCES
)
