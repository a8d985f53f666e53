# Watches the X screen for a start-up benchmark: when the first frame of a program's window reached it.
find_package(X11 REQUIRED)
add_executable(bench_screen_frames ${CMAKE_CURRENT_LIST_DIR}/screen_frames.cpp)
target_link_libraries(bench_screen_frames PRIVATE X11::X11)
