# Installation of the programs and their manual pages, and the Debian package
# made from the same install rules (`cpack -G DEB` in the build tree).
include(GNUInstallDirs)

install(TARGETS zefconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/zefconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/zefmap.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

# The inspection tool and its page are packaged when they are part of the tree.
if(TARGET zefdump)
    install(TARGETS zefdump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/man/zefdump.1)
    install(FILES ${PROJECT_SOURCE_DIR}/man/zefdump.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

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
as warnings that name the file and the line, and the conversion goes on.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

# The dependencies are those of the programs' shared libraries (the C and C++
# runtime); without the tool that reads them off the binaries they are named.
find_program(ZEFCONV_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(ZEFCONV_DPKG_SHLIBDEPS)
if(ZEFCONV_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

include(CPack)
