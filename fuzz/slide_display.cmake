# Slide text from a deck: the display copy (pictures and models inlined) and the FIELDS block.
quor_fuzz(slide_display SOURCE ${CMAKE_CURRENT_LIST_DIR}/slide_display_fuzz.cpp LIBS quor_slides)
