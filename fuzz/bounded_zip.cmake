# The bounded package reader over arbitrary bytes: open under limits, read every part, copy every entry raw.
quor_fuzz(bounded_zip SOURCE ${CMAKE_CURRENT_LIST_DIR}/bounded_zip_fuzz.cpp LIBS quor_container)
