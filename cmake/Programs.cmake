# How a program links. Most of a short run is spent loading shared libraries:
# the dynamic loader maps each one and binds its symbols before main. So a
# program links the C++ runtime in, and where the toolchain makes static
# position-independent executables, the C library and zlib as well (a program
# that needs no other shared library): nothing is loaded at start-up, and the
# executable is still placed at a random address. Debian's hardening flags
# stay (the stack protector, _FORTIFY_SOURCE, -z relro and -z now, PIE).
# Sanitizer and fuzzer builds link as the compiler's runtimes need.
option(ZEFCONV_STATIC "Link the programs statically where the toolchain can" ON)
set(ZEFCONV_LINK_STATIC_PIE OFF)
set(ZEFCONV_LINK_RUNTIME OFF)
if(ZEFCONV_STATIC AND NOT ZEFCONV_SANITIZE AND NOT ZEFCONV_BUILD_FUZZER
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(ZEFCONV_LINK_RUNTIME ON)
    find_library(ZEFCONV_ZLIB_STATIC NAMES libz.a)
    mark_as_advanced(ZEFCONV_ZLIB_STATIC)
    if(ZEFCONV_ZLIB_STATIC)
        include(CheckCXXSourceRuns)
        set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
        set(CMAKE_REQUIRED_LIBRARIES ${ZEFCONV_ZLIB_STATIC})
        check_cxx_source_runs([[
            #include <iostream>
            #include <zlib.h>
            int main() { std::cout << zlibVersion() << std::endl; }
        ]] ZEFCONV_HAVE_STATIC_PIE)
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        unset(CMAKE_REQUIRED_LIBRARIES)
        if(ZEFCONV_HAVE_STATIC_PIE)
            set(ZEFCONV_LINK_STATIC_PIE ON)
        endif()
    endif()
endif()

# zefconv_link(TARGET [SHARED]): links a program as above; SHARED: the program
# needs a shared library beyond the C library, so only the C++ runtime is
# linked in. (-static-pie takes the compiler's runtime whole: -static-libgcc
# beside it makes a program that crashes at start.)
function(zefconv_link target)
    cmake_parse_arguments(LINK "SHARED" "" "" ${ARGN})
    if(ZEFCONV_LINK_STATIC_PIE AND NOT LINK_SHARED)
        target_link_options(${target} PRIVATE -static-pie)
        set_target_properties(${target} PROPERTIES ZEFCONV_STATIC_PIE ON)
    elseif(ZEFCONV_LINK_RUNTIME)
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()

# zefcore_program(NAME SOURCES file... [LIBRARIES lib...]): a program on the
# library (zefcore), such as zefdump and zefxkb, built from the folder NAME.
# Its pieces form the static library NAME_lib, which the program
# (NAME/main.cpp), its tests and the benchmarks link; the program knows its
# version as NAME_VERSION (upper case). It is linked by zefconv_link (with
# LIBRARIES, beyond the C library, as SHARED).
function(zefcore_program name)
    cmake_parse_arguments(PROGRAM "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_library(${name}_lib STATIC ${PROGRAM_SOURCES})
    target_include_directories(${name}_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}_lib PUBLIC zefcore ${PROGRAM_LIBRARIES})

    add_executable(${name} main.cpp)
    target_link_libraries(${name} PRIVATE ${name}_lib)
    string(TOUPPER "${name}" upper)
    target_compile_definitions(${name} PRIVATE ${upper}_VERSION="${PROJECT_VERSION}")
    if(PROGRAM_LIBRARIES)
        zefconv_link(${name} SHARED)
    else()
        zefconv_link(${name})
    endif()
endfunction()

# zefcore_program_tests(NAME SOURCES file...): the GoogleTest binary NAME_tests
# of a program: it links NAME_lib, finds its helpers in NAME/tests and tests/,
# and knows the program as NAME_BINARY, zefconv as ZEFCONV_BINARY, the source
# tree as ZEFCONV_SOURCE_DIR and the version as NAME_VERSION (upper case).
function(zefcore_program_tests name)
    cmake_parse_arguments(PROGRAM "" "" "SOURCES" ${ARGN})
    add_executable(${name}_tests ${PROGRAM_SOURCES})
    target_link_libraries(${name}_tests PRIVATE ${name}_lib GTest::gtest GTest::gtest_main)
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
