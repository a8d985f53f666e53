# Fingerprints of slide HTML: gumbo, the selector matcher and the canonical text.
quor_fuzz(slide_fingerprints SOURCE ${CMAKE_CURRENT_LIST_DIR}/slide_fingerprints_fuzz.cpp LIBS quor_pptx_keep)
