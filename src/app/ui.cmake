# The composition root: start-up, the real seams, the application object.
list(APPEND TOLMARSH_UI_SOURCES
  app/TApplication.cpp
  app/DefaultSeams.cpp
  app/DesktopOpen.cpp
  app/Startup.cpp
  app/Translations.cpp
)
