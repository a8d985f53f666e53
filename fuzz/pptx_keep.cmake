# The keep writer over a hostile kept original and index: the export and the deck are fixed, the original's
# parts and pptx/index.json come from the input.
quor_fuzz(pptx_keep SOURCE ${CMAKE_CURRENT_LIST_DIR}/pptx_keep_fuzz.cpp
  LIBS quor_pptx_keep_write quor_pptx_keep quor_zip)
