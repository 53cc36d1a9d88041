list(APPEND TOLMARSH_UI_SOURCES
  app/Skin.cpp
  app/Fonts.cpp
  app/TApplication.cpp
  app/DefaultSeams.cpp
  app/Startup.cpp
)
