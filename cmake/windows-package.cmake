# Windows builds: the programs' import check and the zip for users.
#
#   cmake --build BUILD                ->  BUILD/varnol-windows-<processor>.zip
#   cmake --build BUILD --target dist  ->  dist/varnol-windows-<processor>.zip (the same zip)
#
# The zip holds varnol.exe, quillet.exe, README.md and the message catalogues
# in share/locale/ja|en/LC_MESSAGES/lorvane.l.mo beside the programs, where
# varnol looks for it, and libvarnol for other programs: varnol.dll, its
# import library lib/libvarnol.dll.a and include/varnol.h. It is made with every build, so that the window tests
# run the programs as a user unpacks them. Before packing, the programs are
# checked to import nothing but DLLs that come with Windows, so that they run
# without any DLL beside them.
set(VARNOL_DIST_DIR "${CMAKE_SOURCE_DIR}/dist" CACHE PATH "Directory that receives the Windows zip")
set(VARNOL_ZIP_NAME "varnol-windows-${CMAKE_SYSTEM_PROCESSOR}.zip")
set(VARNOL_ZIP "${CMAKE_BINARY_DIR}/${VARNOL_ZIP_NAME}")

set(VARNOL_IMPORT_CHECK
  ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
  "-DPROGRAMS=$<TARGET_FILE:varnol>;$<TARGET_FILE:quillet>;$<TARGET_FILE:varnol_shared>"
  -P ${CMAKE_SOURCE_DIR}/cmake/check-windows-imports.cmake)

set(stage "${CMAKE_BINARY_DIR}/dist-stage")
set(catalogue_in_zip share/locale/ja/LC_MESSAGES/lorvane.l.mo share/locale/en/LC_MESSAGES/lorvane.l.mo)
add_custom_command(
  OUTPUT ${VARNOL_ZIP}
  COMMAND ${VARNOL_IMPORT_CHECK}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:varnol> $<TARGET_FILE:quillet>
          ${CMAKE_SOURCE_DIR}/README.md ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/share/locale/ja/LC_MESSAGES
  COMMAND ${CMAKE_COMMAND} -E copy ${VARNOL_CATALOGUE_DIR}/ja/LC_MESSAGES/lorvane.l.mo
          ${stage}/share/locale/ja/LC_MESSAGES
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/share/locale/en/LC_MESSAGES
  COMMAND ${CMAKE_COMMAND} -E copy ${VARNOL_CATALOGUE_DIR}/en/LC_MESSAGES/lorvane.l.mo
          ${stage}/share/locale/en/LC_MESSAGES
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:varnol_shared> ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/lib ${stage}/include
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_LINKER_FILE:varnol_shared> ${stage}/lib
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/lib/include/varnol.h ${stage}/include
  COMMAND ${CMAKE_STRIP} --strip-unneeded ${stage}/varnol.exe ${stage}/quillet.exe ${stage}/varnol.dll
  COMMAND ${CMAKE_COMMAND} -E rm -f ${VARNOL_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
          ${CMAKE_COMMAND} -E tar cf ${VARNOL_ZIP} --format=zip
          varnol.exe quillet.exe README.md ${catalogue_in_zip} varnol.dll lib/libvarnol.dll.a include/varnol.h
  DEPENDS varnol quillet varnol_shared ${CMAKE_SOURCE_DIR}/lib/include/varnol.h varnol_catalogue_file ${CMAKE_SOURCE_DIR}/README.md
          ${VARNOL_CATALOGUE_DIR}/ja/LC_MESSAGES/lorvane.l.mo ${VARNOL_CATALOGUE_DIR}/en/LC_MESSAGES/lorvane.l.mo
  COMMENT "Packing ${VARNOL_ZIP}"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${VARNOL_ZIP})

add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNOL_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${VARNOL_ZIP} ${VARNOL_DIST_DIR}/${VARNOL_ZIP_NAME}
  DEPENDS windows_zip
  COMMENT "Copying the zip to ${VARNOL_DIST_DIR}/${VARNOL_ZIP_NAME}"
  VERBATIM)
