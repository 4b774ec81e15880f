# Run at build time by zefconv_add_keymap and zefxkb_add_layout (cmake -P):
# converts in an empty directory of its own, so that no stray include file in
# the directory the build runs from is read and the same sources give the
# same bytes wherever the build starts, then writes the depfile: for a keymap,
# the rule zefdump --depfile gives (the sources and every include copy read);
# for a layout, the program.
#
#   cmake -DKIND=keymap|layout -DPROGRAM=zefconv|zefxkb -DZEFDUMP=zefdump
#         -DOUTPUT=file -DDEPFILE=file -DRUNDIR=dir -P ZefconvRun.cmake -- ARG...
#
# ARG...: the program's arguments before the output (the sources, with
# --header first for a header; zefxkb's options).
cmake_minimum_required(VERSION 3.25)

set(args)
set(seen OFF)
foreach(i RANGE 1 ${CMAKE_ARGC})
    if(i EQUAL CMAKE_ARGC)
        break()
    endif()
    if(seen)
        list(APPEND args "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(seen ON)
    endif()
endforeach()

file(REMOVE_RECURSE "${RUNDIR}")
cmake_path(GET OUTPUT PARENT_PATH outdir)
file(MAKE_DIRECTORY "${RUNDIR}" "${outdir}")
execute_process(COMMAND "${PROGRAM}" ${args} "${OUTPUT}"
                WORKING_DIRECTORY "${RUNDIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} could not make ${OUTPUT} (exit status ${status})")
endif()

if(KIND STREQUAL "keymap")
    set(sources ${args})
    list(REMOVE_ITEM sources --header)
    execute_process(COMMAND "${ZEFDUMP}" "--depfile=${OUTPUT}" ${sources}
                    WORKING_DIRECTORY "${RUNDIR}" OUTPUT_FILE "${DEPFILE}.new"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        file(REMOVE "${DEPFILE}.new")
        message(FATAL_ERROR "zefdump --depfile could not list what ${OUTPUT} depends on")
    endif()
    file(RENAME "${DEPFILE}.new" "${DEPFILE}")
else()
    # What files of the XKB data libxkbcommon reads is not known here: the
    # layout depends on the program alone.
    string(REPLACE " " "\\ " program "${PROGRAM}")
    string(REPLACE " " "\\ " output "${OUTPUT}")
    file(WRITE "${DEPFILE}" "${output}: ${program}\n")
endif()
