# The PowerPoint comment readers, classic and modern, and the authors reader.
quor_fuzz(pptx_comments SOURCE ${CMAKE_CURRENT_LIST_DIR}/pptx_comments_fuzz.cpp LIBS quor_pptx_comments)
