# The CLIPBOARD selection: marker, copy detection, reading and owning text, the paste hand-over.
target_sources(skrivo_x11 PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/X11Clipboard.cpp
)
