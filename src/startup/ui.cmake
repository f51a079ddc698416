# The start-up windows and the application object.
find_package(Qt6 REQUIRED COMPONENTS Network)
target_link_libraries(skrivo_ui PUBLIC Qt6::Network)
target_sources(skrivo_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CaptionForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.cpp
)

