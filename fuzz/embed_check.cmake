# The embedded-object check: compound files and embedded ZIP archives from PowerPoint packages.
quor_fuzz(embed_check SOURCE ${CMAKE_CURRENT_LIST_DIR}/embed_check_fuzz.cpp LIBS quor_embed)
