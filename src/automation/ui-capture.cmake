# The capture window.
target_sources(skrivo_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SpreadForm.cpp
)
