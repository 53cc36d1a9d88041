# The look every window shares.
list(APPEND TOLMARSH_UI_SOURCES
  foundation/Skin.cpp
  foundation/Fonts.cpp
)
