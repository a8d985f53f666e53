# The page-to-back-end road through the shell: trivial command round trip and 20 MB each way (needs Xvfb).
add_executable(bench_shell_ipc ${CMAKE_CURRENT_LIST_DIR}/shell_ipc.cpp)
target_link_libraries(bench_shell_ipc PRIVATE quor_startup quor_shell quor_app)
