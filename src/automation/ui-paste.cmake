# The paste window.
target_sources(skrivo_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PasteForm.cpp)
