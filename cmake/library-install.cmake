# What `cmake --install` puts under the prefix for programs built against
# libvarnol: the shared library with its SONAME link, varnol.h, varnol.pc
# for pkg-config and the CMake package (find_package(varnol) ->
# varnol::varnol).
include(CMakePackageConfigHelpers)
install(TARGETS varnol_shared EXPORT varnolTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT varnolTargets NAMESPACE varnol:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/varnol
        COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/lib/varnolConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/lib/varnolConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/varnol)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/lib/varnolConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/lib/varnolConfig.cmake ${CMAKE_BINARY_DIR}/lib/varnolConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/varnol COMPONENT development)
# The .pc file finds the prefix from its own place, so that the tree can move.
file(RELATIVE_PATH VARNOL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_SOURCE_DIR}/lib/varnol.pc.in ${CMAKE_BINARY_DIR}/lib/varnol.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/lib/varnol.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
