# A 24 MiB model in a folder deck: stored with its sidecar against dd, and a slide save naming it.
add_executable(bench_model_sidecar ${CMAKE_CURRENT_LIST_DIR}/model_sidecar.cpp)
target_link_libraries(bench_model_sidecar PRIVATE quor_model_library quor_slide_commands quor_pptx_import_commands)
