# cmake -DOUTPUT=file.cpp -DNAMESPACE=ns -DFILES="name=path;name=path" -P EmbedText.cmake
# Writes a C++ source that defines `const char name[]` in the namespace for each
# file, holding the file's bytes, so that a program carries files of another
# language (a web page's script and style) that are kept, formatted and
# checked as files of their own.
set(out "// Made at build time from the files named below; edit those, not this.\n")
string(APPEND out "namespace ${NAMESPACE} {\n")
foreach(entry IN LISTS FILES)
    string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$" matched "${entry}")
    if(NOT matched)
        message(FATAL_ERROR "EmbedText: '${entry}' is not NAME=PATH")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(file "${CMAKE_MATCH_2}")
    file(READ "${file}" text HEX)
    string(LENGTH "${text}" length)
    # Every byte as a hexadecimal escape, 32 a line: no quoting of the text can
    # go wrong.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${text}")
    string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){32})" "\\1\"\n    \"" bytes "${bytes}")
    string(APPEND out "// ${file}\nextern const char ${name}[];\nconst char ${name}[] =\n    \"${bytes}\";\n")
endforeach()
string(APPEND out "} // namespace ${NAMESPACE}\n")
# Written only when it changes, so that a build after an unrelated edit does
# not compile it again.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL out)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${out}")
