# The installation of libzefmap and of the CMake package: the shared library
# (its soname link at run time, the plain link for a build), the static one,
# the header, the pkg-config file zefmap.pc, and the package files that
# find_package(Zefconv) reads (the imported targets of the programs and the
# library, a version file, and the functions that make maps at build time).
# Each file goes into a component: Runtime for what a device runs, Development
# for what a build uses (the programs' rules, in Packaging.cmake, leave theirs
# unnamed).
include(CMakePackageConfigHelpers)

set(ZEFCONV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zefconv)
install(TARGETS zefmap EXPORT ZefconvTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(TARGETS zefmap_static EXPORT ZefconvTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)

# zefmap.pc finds the prefix from its own place, so that the tree can move
# (a staging directory, a sysroot).
file(RELATIVE_PATH ZEFMAP_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ZEFMAP_PC_PREFIX "${ZEFMAP_PC_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zefmap.pc.in ${PROJECT_BINARY_DIR}/zefmap.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zefmap.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)

install(EXPORT ZefconvTargets NAMESPACE Zefconv:: DESTINATION ${ZEFCONV_CMAKE_DIR}
        COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZefconvConfig.cmake.in
    ${PROJECT_BINARY_DIR}/ZefconvConfig.cmake INSTALL_DESTINATION ${ZEFCONV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZefconvConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZefconvConfig.cmake ${PROJECT_BINARY_DIR}/ZefconvConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/ZefconvFunctions.cmake ${CMAKE_CURRENT_LIST_DIR}/ZefconvRun.cmake
        DESTINATION ${ZEFCONV_CMAKE_DIR} COMPONENT Development)

# The Debian packages: zefconv (the programs, the unnamed component),
# libzefmap0 (Runtime) and libzefmap-dev (Development), each with the
# copyright file and the changelog in its own documents' directory.
foreach(component Runtime Development)
    if(component STREQUAL Runtime)
        set(package libzefmap0)
    else()
        set(package libzefmap-dev)
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified Runtime Development)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME zefconv)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzefmap0)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzefmap-dev)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_MULTIARCH same)
# The shared library's shlibs file, and ldconfig run where it is installed,
# by a trigger. CPack also calls ldconfig from the maintainer scripts of any
# package with a shared library in /usr/lib, which lintian is told.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${PROJECT_BINARY_DIR}/packaging/runtime/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/runtime/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(WRITE ${PROJECT_BINARY_DIR}/packaging/runtime/lintian-overrides
"# CPack's Debian generator adds an ldconfig call to the maintainer scripts of a
# package with a shared library in /usr/lib; the package's ldconfig trigger
# does the same work.
libzefmap0: maintscript-calls-ldconfig [postinst]
libzefmap0: maintscript-calls-ldconfig [postrm]
")
install(FILES ${PROJECT_BINARY_DIR}/packaging/runtime/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME libzefmap0
        COMPONENT Runtime)
# Each package's description is its own: the summary of the programs'
# package is put before its description when cpack runs (CPackOptions.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake)
# The CMake package names the programs and the shared library, and the
# static library needs zlib's.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libzefmap0 (= ${PROJECT_VERSION}), zefconv (= ${PROJECT_VERSION}), zlib1g-dev")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "library that types key events through a zefmap
libzefmap loads a zefmap, the keyboard map an evdev keyboard handler reads
(from a file or from memory, with a clear error for a damaged one), reads its
key mapping records and compose rules, and types key events through it: held
modifiers, the locks, dead keys, compose rules and the Compose key, system
actions. It also reads key events from an event device or a recording.
.
This package holds the shared library.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files of libzefmap and zefconv's CMake package
libzefmap loads a zefmap, the keyboard map an evdev keyboard handler reads,
and types key events through it, for the software of a device.
.
This package holds the C header zefmap.h, the static library, the link to the
shared one, the pkg-config file zefmap.pc and the CMake package Zefconv
(find_package(Zefconv)), whose functions zefconv_add_keymap and
zefxkb_add_layout make maps at build time.")
