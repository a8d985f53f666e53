quor_fuzz(app_payload SOURCE ${CMAKE_CURRENT_LIST_DIR}/app_payload_fuzz.cpp LIBS quor_app)
