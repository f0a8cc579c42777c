# What `cmake --install` puts under the prefix on Linux besides the programs
# and the catalogue (installed by their own folders): the manual pages,
# compressed as Debian keeps them, the bash completion scripts and the README.
# The same tree is the Debian package's:
#
#   cmake --build BUILD --target package   ->  BUILD/varnol_VERSION_ARCH.deb
#
# (tools/make-package does this from a release build with the prefix /usr).
find_program(VARNOL_GZIP gzip REQUIRED)
set(manual_pages)
foreach(page varnol.1 quillet.1 varnol-mount.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${VARNOL_GZIP} ${CMAKE_SOURCE_DIR}/resources/man/${page}
            ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/man/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND manual_pages ${compressed})
endforeach()
add_custom_target(varnol_manual_pages ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/resources/completion/varnol ${CMAKE_SOURCE_DIR}/resources/completion/quillet
              ${CMAKE_SOURCE_DIR}/resources/completion/varnol-mount
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian packages, one per install component:
#
#   varnol          the programs (everything installed without a component)
#   libvarnol1      the shared library (component library)
#   libvarnol-dev   varnol.h, the link, varnol.pc and the CMake package (development)
#   python3-varnol  the Python module (python)
#
# The programs' library dependencies (zlib, FLTK, SDL2, the GL libraries,
# libstdc++ ...) are found by dpkg-shlibdeps from the programs themselves;
# what they load without linking it is declared here: the GL driver, the
# font that shows Japanese and Korean and the opener of Easy mode's "open"
# button. The catalogue needs no locale: varnol reads it itself.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnol)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tools for the data archives of an online game")
set(CPACK_PACKAGE_DESCRIPTION
    "varnol lists, extracts, builds and updates GRF/GPF, PAK and headerless archives, with Easy mode and a "
    "character viewer; quillet rewrites ACT animation files.")
set(CPACK_PACKAGE_CONTACT "varnol developers <varnol@localhost>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libvarnol.so.1 is this build's: the module's dependency on it is declared below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified library development python)

set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME varnol)
# fuse3 brings fusermount3, which varnol-mount needs to mount and unmount.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS "libgl1-mesa-dri, fonts-noto-cjk, fuse3")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS "xdg-utils, bash-completion")
set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n ${CPACK_PACKAGE_DESCRIPTION}")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libvarnol1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "library for GRF/GPF/PAK archives and SPR/ACT sprites\n libvarnol reads, writes and updates the archives and "
    "decodes the sprites, through a C API.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvarnol-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libvarnol1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "development files of libvarnol\n varnol.h, varnol.pc for pkg-config and the CMake package varnol.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-varnol)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "libvarnol1 (= ${PROJECT_VERSION}), python3")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Python module of libvarnol\n import varnol: archives, their entries, updates and sprites from Python.")
include(CPack)
