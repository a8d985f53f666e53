# The strict end-of-archive check over arbitrary bytes, in memory and through a file.
quor_fuzz(zip_end SOURCE ${CMAKE_CURRENT_LIST_DIR}/zip_end_fuzz.cpp LIBS quor_container)
