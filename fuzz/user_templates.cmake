# user_templates.json as found in the application data folder.
quor_fuzz(user_templates SOURCE ${CMAKE_CURRENT_LIST_DIR}/user_templates_fuzz.cpp LIBS quor_slide_commands)
