# The property-part rewrites of exported PowerPoint packages: what they accept comes out well formed, and
# stamping it again with the same values changes nothing.
quor_fuzz(office_props SOURCE ${CMAKE_CURRENT_LIST_DIR}/office_props_fuzz.cpp LIBS quor_container quor_xml)
