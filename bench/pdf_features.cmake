# The PDF presentation pass on a 500-page export against the qpdf program rewriting the same file.
find_package(qpdf REQUIRED)
add_executable(bench_pdf_features ${CMAKE_CURRENT_LIST_DIR}/pdf_features.cpp)
target_link_libraries(bench_pdf_features PRIVATE quor_exporter quor_deck quor_app qpdf::libqpdf)
