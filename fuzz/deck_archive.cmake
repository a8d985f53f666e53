quor_fuzz(deck_archive SOURCE ${CMAKE_CURRENT_LIST_DIR}/deck_archive_fuzz.cpp LIBS quor_deck quor_deck_dump)
