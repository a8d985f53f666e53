# Deck saves and the deck dump against the disk: first save after opening, later saves with the file
# watched, a save after adding a large member, their peak memory, and the dump's peak memory (it runs the
# program itself for that).
add_executable(bench_deck_save ${CMAKE_CURRENT_LIST_DIR}/deck_save.cpp)
target_link_libraries(bench_deck_save PRIVATE quor_deck quor_zip quor_watch)
target_compile_definitions(bench_deck_save PRIVATE QUOR_QUORVINE_BINARY="$<TARGET_FILE:quorvine>")
add_dependencies(bench_deck_save quorvine)
