# Keys, windows, system services and the support pieces the whole backend shares.
target_sources(skrivo_x11 PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/X11Support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/X11Keyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/X11Windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/X11System.cpp
  ${CMAKE_CURRENT_LIST_DIR}/X11Platform.cpp
)
