# Rewrite of a deck archive after a one-slide change, through the deck archive writer and its compressed cache, against writing and
# syncing the same number of bytes.
add_executable(bench_archive_rewrite ${CMAKE_CURRENT_LIST_DIR}/archive_rewrite.cpp)
target_link_libraries(bench_archive_rewrite PRIVATE quor_deck)
