# Installation of the programs and their manual pages, and the Debian package
# made from the same install rules (`cpack -G DEB` in the build tree).
include(GNUInstallDirs)

install(TARGETS zefconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The inspection tool is packaged when it is part of the tree.
if(TARGET zefdump)
    install(TARGETS zefdump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The XKB layout converter, where libxkbcommon was found to build it.
if(TARGET zefxkb)
    install(TARGETS zefxkb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Every page in man/ (zefconv.1, zefmap.5, and zefdump.1 beside its program),
# each into the directory of its section. The glob is checked again at every
# build, so a page that is added later is installed without a fresh configure.
file(GLOB ZEFCONV_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
# zefxkb's page comes with its program only.
if(NOT TARGET zefxkb)
    list(REMOVE_ITEM ZEFCONV_MAN_PAGES ${PROJECT_SOURCE_DIR}/man/zefxkb.1)
endif()
foreach(page ${ZEFCONV_MAN_PAGES})
    string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zefconv)
set(CPACK_PACKAGE_VENDOR "zefconv developers")
set(CPACK_PACKAGE_CONTACT "zefconv developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert Linux console keymaps to zefmap keyboard maps")
set(CPACK_PACKAGE_DESCRIPTION
    "zefconv reads Linux console keymap source files (.kmap, with their include
files, compose rules and character sets) and writes the key mappings and
compose rules that an evdev keyboard handler uses at run time: either as a
compact big-endian binary zefmap file, loaded by the handler at run time,
or as a C++ header with the handler's compiled-in default tables.

Keymaps from a distribution's keymap tree and the output of ckbcomp for an
XKB layout can be converted directly. Problems inside a keymap are reported
as warnings that name the file and the line, and the conversion goes on.
zefxkb writes the zefmap of an XKB layout directly, through libxkbcommon,
with the compose rules of its dead keys.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

# The dependencies are read off the programs' shared libraries (the C and C++
# runtime), which takes dpkg-shlibdeps and file; without them they are named.
find_program(ZEFCONV_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(ZEFCONV_FILE file)
mark_as_advanced(ZEFCONV_DPKG_SHLIBDEPS ZEFCONV_FILE)
if(ZEFCONV_DPKG_SHLIBDEPS AND ZEFCONV_FILE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
    if(TARGET zefxkb)
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libxkbcommon0")
    endif()
endif()
# zefxkb reads the layouts and the Compose tables from these.
if(TARGET zefxkb)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xkb-data, libx11-data")
endif()

include(CPack)
