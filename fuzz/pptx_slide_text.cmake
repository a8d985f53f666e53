# The keep writer's text toolkit over slide XML: element spans, tags, attributes, marks, ids, references.
quor_fuzz(pptx_slide_text SOURCE ${CMAKE_CURRENT_LIST_DIR}/pptx_slide_text_fuzz.cpp LIBS quor_pptx_keep_write)
