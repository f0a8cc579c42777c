# Windows builds: the programs' import check and the zip for users.
#
#   cmake --build BUILD --target dist   ->  dist/varnol-windows-<processor>.zip
#
# The zip holds varnol.exe, quillet.exe, README.md and the message catalogue
# in share/locale/ja/LC_MESSAGES/lorvane.l.mo beside the programs, where
# varnol looks for it. Before packing, the programs are checked to import
# nothing but DLLs that come with Windows, so that they run without any DLL
# beside them.
set(VARNOL_DIST_DIR "${CMAKE_SOURCE_DIR}/dist" CACHE PATH "Directory that receives the Windows zip")
set(VARNOL_ZIP_NAME "varnol-windows-${CMAKE_SYSTEM_PROCESSOR}.zip")

set(VARNOL_IMPORT_CHECK
  ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
  "-DPROGRAMS=$<TARGET_FILE:varnol>;$<TARGET_FILE:quillet>"
  -P ${CMAKE_SOURCE_DIR}/cmake/check-windows-imports.cmake)

set(stage "${CMAKE_BINARY_DIR}/dist-stage")
set(catalogue_in_zip share/locale/ja/LC_MESSAGES/lorvane.l.mo)
add_custom_target(dist
  COMMAND ${VARNOL_IMPORT_CHECK}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage} ${VARNOL_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:varnol> $<TARGET_FILE:quillet>
          ${CMAKE_SOURCE_DIR}/README.md ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/share/locale/ja/LC_MESSAGES
  COMMAND ${CMAKE_COMMAND} -E copy ${VARNOL_CATALOGUE_DIR}/ja/LC_MESSAGES/lorvane.l.mo
          ${stage}/share/locale/ja/LC_MESSAGES
  COMMAND ${CMAKE_STRIP} --strip-unneeded ${stage}/varnol.exe ${stage}/quillet.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${VARNOL_DIST_DIR}/${VARNOL_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
          ${CMAKE_COMMAND} -E tar cf ${VARNOL_DIST_DIR}/${VARNOL_ZIP_NAME} --format=zip
          varnol.exe quillet.exe README.md ${catalogue_in_zip}
  DEPENDS varnol quillet varnol_catalogue_file
  COMMENT "Packing ${VARNOL_DIST_DIR}/${VARNOL_ZIP_NAME}"
  VERBATIM)
