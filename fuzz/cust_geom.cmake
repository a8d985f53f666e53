# Custom geometry paths from slide parts: cust_geom_path must refuse or give a bounded outline.
quor_fuzz(cust_geom SOURCE ${CMAKE_CURRENT_LIST_DIR}/cust_geom_fuzz.cpp LIBS quor_pptx_shapes)
