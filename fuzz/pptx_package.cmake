# The PowerPoint package check over ZIP bytes, with the slide readers of the round trip on what it keeps.
quor_fuzz(pptx_package SOURCE ${CMAKE_CURRENT_LIST_DIR}/pptx_package_fuzz.cpp
  LIBS quor_pptx_keep quor_pptx_keep_write quor_pptx_anim quor_pptx_comments)
