target_sources(skrivo_sim PRIVATE SimDesktop.cpp SimTable.cpp)
