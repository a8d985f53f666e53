# Chart parts from PowerPoint packages: read, drawn, and written out as CSV and JSON.
quor_fuzz(chart_xml SOURCE ${CMAKE_CURRENT_LIST_DIR}/chart_xml_fuzz.cpp LIBS quor_chart_xml)
