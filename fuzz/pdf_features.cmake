# The PDF presentation pass over outside PDF bytes: a rewrite that succeeds reads back as a PDF with every
# setup on its page, and a refusal is one of the pass's own messages.
find_package(qpdf REQUIRED)
quor_fuzz(pdf_features SOURCE ${CMAKE_CURRENT_LIST_DIR}/pdf_features_fuzz.cpp LIBS quor_pdf_rewrite qpdf::libqpdf)
# qpdf's headers need C++17 under clang (see libs/quor-container).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/pdf_features_fuzz.cpp PROPERTIES COMPILE_OPTIONS -std=c++17)
endif()
