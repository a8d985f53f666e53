# Installing a 100 MiB update from a local server (download, signature check, atomic replace) against curl -o
# of the same file plus minisign -V of it.
add_executable(bench_update_install ${CMAKE_CURRENT_LIST_DIR}/update_install.cpp)
target_link_libraries(bench_update_install PRIVATE quor_update)
