# The program's pieces, the library that the program, the tests, the
# benchmarks and the fuzzer link (main.cpp is the program itself).
set(ZEFCONV_LIBRARY_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/charnames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/charsetdecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inputfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keymapparser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keysyms.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keytable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/outputfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/symbolcache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tablewriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tokenizer.cpp
)
