# The screenshot readers of outside bytes: the PNG chunk walk of the producer mark, and the portal's file
# addresses.
quor_fuzz(png_mark SOURCE ${CMAKE_CURRENT_LIST_DIR}/png_mark_fuzz.cpp LIBS quor_screenshot)
quor_fuzz(portal_file_path SOURCE ${CMAKE_CURRENT_LIST_DIR}/portal_file_path_fuzz.cpp LIBS quor_screenshot)
