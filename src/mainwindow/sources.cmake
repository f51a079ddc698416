# The main window, its data viewer and quick help, and the field editor.
target_sources(skrivo_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Edit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditField.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PointerHand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuickHelp.cpp
)
