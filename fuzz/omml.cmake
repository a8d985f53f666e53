quor_fuzz(omml SOURCE ${CMAKE_CURRENT_LIST_DIR}/omml_fuzz.cpp LIBS quor_omml quor_xml)
