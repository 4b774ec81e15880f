# Keymaps and XKB layouts made into zefmaps (or the handler's default-keymap
# header) at build time, with the Ninja and the Makefile generators:
#
#   zefconv_add_keymap(<target> SOURCES <kmap>... [HEADER] [OUTPUT <file>])
#   zefxkb_add_layout(<target> LAYOUT <layout> [VARIANT <variant>]
#                     [OPTIONS <options>] [HEADER] [OUTPUT <file>])
#
# Each adds the custom target <target> (built by default) that makes OUTPUT:
# by default <target>.zefmap, or <target>.h with HEADER, in the current binary
# directory; a relative OUTPUT is taken from there, relative SOURCES from the
# current source directory. The target's property ZEFCONV_OUTPUT holds the
# file's full path. A keymap is made again when a source or any include file
# it read changes (a depfile written by zefdump --depfile), or zefconv does;
# a layout when zefxkb does. The conversion runs in a directory of its own
# under the binary directory, so the same sources give the same bytes wherever
# the build starts.
#
# The programs are the package's imported ones; ZEFCONV_EXECUTABLE,
# ZEFDUMP_EXECUTABLE and ZEFXKB_EXECUTABLE, when set, name others (a build
# machine's own, when the package comes from a cross-compiled sysroot).

set(_ZEFCONV_RUN_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ZefconvRun.cmake")

# The program to run: the variable's value where it is set, else the imported
# target's file.
function(_zefconv_program variable target out)
    if(${variable})
        set(${out} "${${variable}}" PARENT_SCOPE)
    elseif(TARGET ${target})
        set(${out} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    else()
        message(FATAL_ERROR "${target} is not part of this Zefconv package; set ${variable}")
    endif()
endfunction()

# The full path of the output and the run's directory and depfile.
function(_zefconv_output target header given out)
    if(given)
        set(output "${given}")
    elseif(header)
        set(output "${target}.h")
    else()
        set(output "${target}.zefmap")
    endif()
    cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
    set(${out} "${output}" PARENT_SCOPE)
endfunction()

function(_zefconv_add_run target kind program output depends)
    set(rundir "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/run")
    set(depfile "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/output.d")
    set(zefdump)
    if(kind STREQUAL "keymap")
        _zefconv_program(ZEFDUMP_EXECUTABLE Zefconv::zefdump zefdump)
    endif()
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -DKIND=${kind} "-DPROGRAM=${program}" "-DZEFDUMP=${zefdump}"
                "-DOUTPUT=${output}" "-DDEPFILE=${depfile}" "-DRUNDIR=${rundir}"
                -P "${_ZEFCONV_RUN_SCRIPT}" -- ${ARGN}
        DEPENDS ${depends} "${_ZEFCONV_RUN_SCRIPT}"
        DEPFILE "${depfile}"
        COMMENT "Making ${output}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${output}")
    set_target_properties(${target} PROPERTIES ZEFCONV_OUTPUT "${output}")
endfunction()

function(zefconv_add_keymap target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "HEADER" "OUTPUT" "SOURCES")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zefconv_add_keymap: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "zefconv_add_keymap: ${target} needs SOURCES")
    endif()
    _zefconv_program(ZEFCONV_EXECUTABLE Zefconv::zefconv zefconv)
    _zefconv_output(${target} "${ARG_HEADER}" "${ARG_OUTPUT}" output)
    set(sources)
    foreach(source ${ARG_SOURCES})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
        list(APPEND sources "${source}")
    endforeach()
    set(header)
    if(ARG_HEADER)
        set(header --header)
    endif()
    set(depends ${sources} "${zefconv}")
    _zefconv_add_run(${target} keymap "${zefconv}" "${output}" "${depends}" ${header} ${sources})
endfunction()

function(zefxkb_add_layout target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "HEADER" "OUTPUT;LAYOUT;VARIANT;OPTIONS" "")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zefxkb_add_layout: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_LAYOUT)
        message(FATAL_ERROR "zefxkb_add_layout: ${target} needs LAYOUT")
    endif()
    _zefconv_program(ZEFXKB_EXECUTABLE Zefconv::zefxkb zefxkb)
    _zefconv_output(${target} "${ARG_HEADER}" "${ARG_OUTPUT}" output)
    set(args --layout "${ARG_LAYOUT}")
    if(DEFINED ARG_VARIANT)
        list(APPEND args --variant "${ARG_VARIANT}")
    endif()
    if(DEFINED ARG_OPTIONS)
        list(APPEND args --options "${ARG_OPTIONS}")
    endif()
    if(ARG_HEADER)
        list(APPEND args --header)
    endif()
    set(depends "${zefxkb}")
    _zefconv_add_run(${target} layout "${zefxkb}" "${output}" "${depends}" ${args})
endfunction()
