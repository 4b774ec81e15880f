# The keymap reader and the keysym vocabulary: part of the core library
# (core/CMakeLists.txt), which every program links; main.cpp is zefconv itself.
set(ZEFCONV_LIBRARY_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/charnames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/charsetdecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keymapparser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keysyms.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keytable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/symbolcache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tokenizer.cpp
)
