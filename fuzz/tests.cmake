# Included by tests/CMakeLists.txt: each libFuzzer target runs for 20 s from
# its starting corpus, beside the other tests. They build apart with clang
# (fuzz/CMakeLists.txt), once, before the first of them runs.
set(FUZZ_BUILD_DIR ${CMAKE_BINARY_DIR}/fuzz)
add_test(NAME fuzz_build COMMAND ${CMAKE_CURRENT_LIST_DIR}/run build ${FUZZ_BUILD_DIR})
set_tests_properties(fuzz_build PROPERTIES TIMEOUT 600 FIXTURES_SETUP fuzz_targets)
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
foreach(source ${FUZZ_SOURCES})
    get_filename_component(target ${source} NAME_WE)
    add_test(NAME ${target} COMMAND ${CMAKE_CURRENT_LIST_DIR}/run --fresh ${FUZZ_BUILD_DIR} 20 ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED fuzz_targets)
endforeach()
