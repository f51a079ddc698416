# The start-up windows and the application object.
find_package(Qt6 REQUIRED COMPONENTS Network)
target_link_libraries(skrivo_ui PUBLIC Qt6::Network)
target_sources(skrivo_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CaptionForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Program.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.cpp
)

# The program itself, once the real desktop can be opened.
if(TARGET skrivo_x11 AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../platform/x11/X11Platform.cpp)
  add_executable(Skrivo ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(Skrivo PRIVATE skrivo_ui skrivo_x11)
  set_target_properties(Skrivo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
