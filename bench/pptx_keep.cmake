# Saving an imported deck back into PowerPoint: the export's three back-end passes per slide against
# LibreOffice converting the same deck from ODP (soffice and node make the decks when it runs).
add_executable(bench_pptx_keep ${CMAKE_CURRENT_LIST_DIR}/pptx_keep.cpp)
target_link_libraries(bench_pptx_keep PRIVATE quor_pptx_keep_commands quor_pptx_import_commands quor_pptx_keep
  quor_deck PkgConfig::GUMBO)
target_compile_definitions(bench_pptx_keep PRIVATE QUOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
