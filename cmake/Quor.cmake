# Build helpers shared by every library: unit tests beside the code and fuzz targets whose corpus ctest replays.

# quor_tests(<name> LIBS <targets...>): every *_test.cpp in the calling folder (and its test/ folder) becomes
# one GoogleTest program <name>, registered with ctest case by case.
function(quor_tests name)
  cmake_parse_arguments(QT "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/test/*_test.cpp)
  list(APPEND found ${QT_SOURCES})
  if(NOT found)
    return()
  endif()
  add_executable(${name} ${found})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QUOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUOR_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  # Test programs are compiled lighter than the code they test: line tables only (enough for a failure's or a
  # sanitizer's stack trace) and, in the optimised build, -O1. Half the compile time of -O2 -g on these
  # template-heavy files, which are most of the build; the libraries under test keep their own flags.
  target_compile_options(${name} PRIVATE -g1 $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
endfunction()

# quor_fuzz(<name> SOURCE <file> LIBS <targets...>): a fuzz entry point (LLVMFuzzerTestOneInput).
# With QUOR_FUZZ it is linked with libFuzzer; otherwise with our replay driver. Either way ctest runs it over
# the files of fuzz/corpus/<name>/ (and the crashers kept in fuzz/regress/<name>/).
function(quor_fuzz name)
  cmake_parse_arguments(QF "" "SOURCE" "LIBS" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${QF_SOURCE})
  target_link_libraries(${target} PRIVATE ${QF_LIBS})
  if(QUOR_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  set(dirs)
  foreach(sub corpus regress)
    if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz/${sub}/${name})
      list(APPEND dirs ${PROJECT_SOURCE_DIR}/fuzz/${sub}/${name})
    endif()
  endforeach()
  if(dirs)
    if(QUOR_FUZZ)
      add_test(NAME fuzz_replay_${name} COMMAND ${target} -runs=0 ${dirs})
    else()
      add_test(NAME fuzz_replay_${name} COMMAND ${target} ${dirs})
    endif()
  endif()
endfunction()
