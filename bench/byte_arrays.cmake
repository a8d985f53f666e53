# Byte arrays across the command interface: decoding and encoding a 50 MB array as JSON text.
add_executable(bench_byte_arrays ${CMAKE_CURRENT_LIST_DIR}/byte_arrays.cpp)
target_link_libraries(bench_byte_arrays PRIVATE quor_app)
