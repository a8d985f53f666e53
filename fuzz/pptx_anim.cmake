# The reader of PowerPoint timing trees over arbitrary slide text.
quor_fuzz(pptx_anim SOURCE ${CMAKE_CURRENT_LIST_DIR}/pptx_anim_fuzz.cpp LIBS quor_pptx_anim)
