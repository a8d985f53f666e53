# Slide text and stored themes from a deck: the generated-block helpers and the theme CSS.
quor_fuzz(slide_blocks SOURCE ${CMAKE_CURRENT_LIST_DIR}/slide_blocks_fuzz.cpp LIBS quor_slides)
