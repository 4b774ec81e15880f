# Installation of the programs, their manual pages and the package documents,
# and the Debian package made from the same install rules (`cpack -G DEB` in
# the build tree).
# Libraries go into the system's multiarch directory where it has one
# (lib/x86_64-linux-gnu on Debian), where its own packages keep theirs.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
    set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
# libzefmap and the CMake package that exports the programs too.
include(${CMAKE_CURRENT_LIST_DIR}/LibraryPackage.cmake)

# Every program of ZEFCONV_PROGRAMS that is built; its page in man/ is found
# by the glob below.
foreach(program ${ZEFCONV_PROGRAMS})
    if(TARGET ${program})
        install(TARGETS ${program} EXPORT ZefconvTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

find_program(ZEFCONV_GZIP gzip REQUIRED)
mark_as_advanced(ZEFCONV_GZIP)
# gzip -9n: the best compression, and no name or time stamp in the result, so
# that the same page always gives the same bytes.
function(zefconv_gzip source destination)
    add_custom_command(OUTPUT ${destination}
                       COMMAND ${ZEFCONV_GZIP} -9n -c ${source} > ${destination}
                       DEPENDS ${source}
                       COMMENT "Compressing ${source}"
                       VERBATIM)
endfunction()

# Every page in man/, compressed, each into the directory of its section. The
# glob is checked again at every build, so a page that is added later is
# installed without a fresh configure.
file(GLOB ZEFCONV_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
# zefxkb's page comes with its program only.
if(NOT TARGET zefxkb)
    list(REMOVE_ITEM ZEFCONV_MAN_PAGES ${PROJECT_SOURCE_DIR}/man/zefxkb.1)
endif()
set(ZEFCONV_COMPRESSED_DOCS)
foreach(page ${ZEFCONV_MAN_PAGES})
    get_filename_component(name ${page} NAME)
    string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${name})
    set(compressed ${PROJECT_BINARY_DIR}/man/${name}.gz)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
    zefconv_gzip(${page} ${compressed})
    list(APPEND ZEFCONV_COMPRESSED_DOCS ${compressed})
    # The library's pages (section 3) go with its development files.
    if(section STREQUAL 3)
        install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
                COMPONENT Development)
    else()
        install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    endif()
endforeach()

# The package's documents: the copyright file as it is, the changelog
# compressed, both for the whole package whatever programs it holds.
set(ZEFCONV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
set(ZEFCONV_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
zefconv_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${ZEFCONV_CHANGELOG})
list(APPEND ZEFCONV_COMPRESSED_DOCS ${ZEFCONV_CHANGELOG})
add_custom_target(zefconv_compressed_docs ALL DEPENDS ${ZEFCONV_COMPRESSED_DOCS})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${ZEFCONV_CHANGELOG}
        DESTINATION ${ZEFCONV_DOC_DIR})

# The programs linked with -static-pie (zefconv_link) carry zlib and the C
# library inside: lintian is told so, with the reason, in the package's
# overrides. Their character sets still come from the C library's conversion
# modules, installed with libc6, which the package therefore depends on.
set(ZEFCONV_STATIC_PROGRAMS)
foreach(program ${ZEFCONV_PROGRAMS})
    if(TARGET ${program})
        get_target_property(static ${program} ZEFCONV_STATIC_PIE)
        if(static)
            list(APPEND ZEFCONV_STATIC_PROGRAMS ${program})
        endif()
    endif()
endforeach()
set(ZEFCONV_LINTIAN_OVERRIDES ${PROJECT_BINARY_DIR}/packaging/lintian-overrides)
if(ZEFCONV_STATIC_PROGRAMS)
    set(overrides "# Static position-independent executables (-static-pie): most of a short run
# is start-up, and a static program loads no shared library. zlib and the C
# library are linked in; the package is rebuilt when either has a fix. Having
# no shared library, such a program names none it needs.
")
    foreach(program ${ZEFCONV_STATIC_PROGRAMS})
        string(APPEND overrides "zefconv: embedded-library zlib [usr/bin/${program}]
zefconv: shared-library-lacks-prerequisites [usr/bin/${program}]
")
    endforeach()
    file(WRITE ${ZEFCONV_LINTIAN_OVERRIDES} "${overrides}")
    install(FILES ${ZEFCONV_LINTIAN_OVERRIDES} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
            RENAME zefconv)
    execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    string(REGEX MATCH "[0-9]+\\.[0-9]+" libc_version "${libc}")
    set(ZEFCONV_STATIC_DEPENDS "libc6")
    if(libc_version)
        set(ZEFCONV_STATIC_DEPENDS "libc6 (>= ${libc_version})")
    endif()
else()
    file(REMOVE ${ZEFCONV_LINTIAN_OVERRIDES})
endif()

set(ZEFCONV_PACKAGE_CONTACT "zefconv maintainers <maintainers@zefconv.example>"
    CACHE STRING "The package's Maintainer field: a name and an address in angle brackets")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zefconv)
set(CPACK_PACKAGE_VENDOR "zefconv developers")
set(CPACK_PACKAGE_CONTACT "${ZEFCONV_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEFCONV_PACKAGE_CONTACT}")
# The programs the package holds, each named in the description.
if(TARGET zefxkb)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
        "console keymaps and XKB layouts to zefmaps: zefconv, zefdump, zefxkb")
    set(ZEFCONV_PROGRAMS_HELD "three programs, zefconv, zefdump and zefxkb")
    set(ZEFCONV_XKB_DESCRIPTION "

zefxkb writes the zefmap of an XKB layout directly, through libxkbcommon,
with the compose rules of its dead keys.")
else()
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console keymaps to zefmaps: zefconv and zefdump")
    set(ZEFCONV_PROGRAMS_HELD "two programs, zefconv and zefdump")
    set(ZEFCONV_XKB_DESCRIPTION "")
endif()
set(CPACK_PACKAGE_DESCRIPTION
    "This package holds ${ZEFCONV_PROGRAMS_HELD},
for the keyboard maps (zefmaps) that an evdev keyboard handler loads at run
time.

zefconv reads Linux console keymap source files (.kmap, with their include
files, compose rules and character sets) and writes their key mappings and
compose rules: either as a compact big-endian binary zefmap file, loaded by
the handler at run time, or as a C++ header with the handler's compiled-in
default tables. Keymaps from a distribution's keymap tree and the output of
ckbcomp for an XKB layout can be converted directly. Problems inside a keymap
are reported as warnings that name the file and the line, and the conversion
goes on.

zefdump shows what a zefmap holds: a listing, JSON, a check of the file, the
differences between two maps, the ways to type a character, and a drawing of
the layout.${ZEFCONV_XKB_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

# The dependencies are read off the programs' shared libraries (the C
# library, libxkbcommon), which takes dpkg-shlibdeps and file; without them
# they are named.
find_program(ZEFCONV_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(ZEFCONV_FILE file)
mark_as_advanced(ZEFCONV_DPKG_SHLIBDEPS ZEFCONV_FILE)
if(ZEFCONV_DPKG_SHLIBDEPS AND ZEFCONV_FILE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # libc6 for the static programs, unless a program linked with the
    # shared C library names it already.
    set(dynamic OFF)
    foreach(program ${ZEFCONV_PROGRAMS})
        if(TARGET ${program} AND NOT program IN_LIST ZEFCONV_STATIC_PROGRAMS)
            set(dynamic ON)
        endif()
    endforeach()
    if(ZEFCONV_STATIC_PROGRAMS AND NOT dynamic)
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "${ZEFCONV_STATIC_DEPENDS}")
    endif()
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, zlib1g")
    if(TARGET zefxkb)
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libxkbcommon0")
    endif()
endif()
# zefxkb reads the layouts and the Compose tables from these.
if(TARGET zefxkb)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xkb-data, libx11-data")
endif()

include(CPack)
