# The PowerPoint import over package bytes, and its slide-level readers over bare slide XML.
quor_fuzz(pptx_import SOURCE ${CMAKE_CURRENT_LIST_DIR}/pptx_import_fuzz.cpp LIBS quor_pptx_import quor_pptx_shapes)
