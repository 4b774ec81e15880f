# zefconv_program(NAME SOURCES file... [LIBRARIES lib...]): a program of the
# tree on the core library. Its pieces form the library NAME_core, which the
# program (NAME/main.cpp), its tests and the benchmarks link; the program knows
# its version as NAME_VERSION (upper case).
function(zefconv_program name)
    cmake_parse_arguments(PROGRAM "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_library(${name}_core STATIC ${PROGRAM_SOURCES})
    target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}_core PUBLIC zefcore ${PROGRAM_LIBRARIES})

    add_executable(${name} main.cpp)
    target_link_libraries(${name} PRIVATE ${name}_core)
    string(TOUPPER "${name}" upper)
    target_compile_definitions(${name} PRIVATE ${upper}_VERSION="${PROJECT_VERSION}")
endfunction()

# zefconv_program_tests(NAME SOURCES file...): the GoogleTest binary NAME_tests
# of a program: it links NAME_core, finds its helpers in NAME/tests and tests/,
# and knows the program as NAME_BINARY, zefconv as ZEFCONV_BINARY, the source
# tree as ZEFCONV_SOURCE_DIR and the version as NAME_VERSION (upper case).
function(zefconv_program_tests name)
    cmake_parse_arguments(PROGRAM "" "" "SOURCES" ${ARGN})
    add_executable(${name}_tests ${PROGRAM_SOURCES})
    target_link_libraries(${name}_tests PRIVATE ${name}_core GTest::gtest GTest::gtest_main)
    target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                    ${PROJECT_SOURCE_DIR}/tests)
    string(TOUPPER "${name}" upper)
    target_compile_definitions(${name}_tests PRIVATE
        ${upper}_BINARY="$<TARGET_FILE:${name}>"
        ZEFCONV_BINARY="$<TARGET_FILE:zefconv>"
        ZEFCONV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        ${upper}_VERSION="${PROJECT_VERSION}")
    add_dependencies(${name}_tests ${name} zefconv)
endfunction()
