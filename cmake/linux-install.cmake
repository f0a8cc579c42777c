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

# The Debian package of the whole program. Its library dependencies (zlib,
# FLTK, SDL2, the GL libraries, libstdc++ ...) are found by dpkg-shlibdeps
# from the programs themselves; what the programs load without linking it is
# declared here: the GL driver, the font that shows Japanese and Korean and
# the opener of Easy mode's "open" button. The catalogue needs no locale:
# varnol reads it itself.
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
# fuse3 brings fusermount3, which varnol-mount needs to mount and unmount.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri, fonts-noto-cjk, fuse3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, bash-completion")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
