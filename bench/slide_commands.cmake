# The slide commands on a large archive deck: a one-slide save against writing and syncing as many bytes,
# the display copy's inlining speed, and a deck-wide change against one archive rewrite.
add_executable(bench_slide_commands ${CMAKE_CURRENT_LIST_DIR}/slide_commands.cpp)
target_link_libraries(bench_slide_commands PRIVATE quor_slide_commands)
