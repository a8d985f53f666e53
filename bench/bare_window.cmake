# The bare WebKitGTK window the start-up and memory benchmarks set beside the program.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BARE_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
add_executable(bench_bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp)
target_link_libraries(bench_bare_window PRIVATE PkgConfig::BARE_WEBKIT)
