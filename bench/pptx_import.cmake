# The PowerPoint import per slide, alone and with the deck folder writes, against LibreOffice converting
# the same decks to ODP (node and soffice make and convert the decks when it runs).
add_executable(bench_pptx_import ${CMAKE_CURRENT_LIST_DIR}/pptx_import.cpp)
target_link_libraries(bench_pptx_import PRIVATE quor_pptx_import quor_pptx_import_commands quor_deck)
target_compile_definitions(bench_pptx_import PRIVATE QUOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
