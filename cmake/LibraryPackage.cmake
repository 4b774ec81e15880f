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
