quor_fuzz(xml SOURCE ${CMAKE_CURRENT_LIST_DIR}/xml_fuzz.cpp LIBS quor_xml)
