# Watches the X screen for the benchmarks that time what a person sees: when a program's frames reached it,
# from its launch or from a click made through XTest.
find_package(X11 REQUIRED)
add_executable(bench_screen_frames ${CMAKE_CURRENT_LIST_DIR}/screen_frames.cpp)
target_link_libraries(bench_screen_frames PRIVATE X11::X11 X11::Xtst)
