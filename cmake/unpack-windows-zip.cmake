# cmake -DZIP=varnol-windows-x86_64.zip -DDESTINATION=DIR -P unpack-windows-zip.cmake
# Unpacks the Windows zip into a fresh DIR and fails unless it holds what a
# user needs to run the programs and their dialogs.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${DESTINATION})
file(MAKE_DIRECTORY ${DESTINATION})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${DESTINATION} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
foreach(member varnol.exe quillet.exe README.md share/locale/ja/LC_MESSAGES/lorvane.l.mo
               share/locale/en/LC_MESSAGES/lorvane.l.mo varnol.dll lib/libvarnol.dll.a include/varnol.h)
  if(NOT EXISTS ${DESTINATION}/${member})
    message(FATAL_ERROR "${ZIP} lacks ${member}")
  endif()
endforeach()
message(STATUS "${ZIP} holds the programs, the README, the catalogue and the library")
