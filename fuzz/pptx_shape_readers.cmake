# The other readers of slide-part and slide text in the shape layer: fills, backgrounds, colour maps and
# the bullet-rule tidying that runs on every slide save.
quor_fuzz(pptx_shape_readers SOURCE ${CMAKE_CURRENT_LIST_DIR}/pptx_shape_readers_fuzz.cpp LIBS quor_pptx_shapes)
