# The deck manifest reader: a manifest it accepts is written and read back as the same manifest.
quor_fuzz(manifest SOURCE ${CMAKE_CURRENT_LIST_DIR}/manifest_fuzz.cpp LIBS quor_deck)
