# KWin's configuration file, read for the caption's button order.
quor_fuzz(kwinrc SOURCE ${CMAKE_CURRENT_LIST_DIR}/kwinrc_fuzz.cpp LIBS quor_platform)
