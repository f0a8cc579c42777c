cmake_minimum_required(VERSION 3.20)
# cmake -DOBJDUMP=... -DPROGRAMS="a.exe;b.exe" -P check-windows-imports.cmake
# Fails when a program imports a DLL that does not come with Windows itself
# (a C++ runtime, libgcc, winpthread or zlib DLL would have to ship beside it).
set(system_dlls
  advapi32.dll comctl32.dll comdlg32.dll gdi32.dll glu32.dll kernel32.dll msvcrt.dll
  ole32.dll oleaut32.dll opengl32.dll shell32.dll user32.dll winmm.dll ucrtbase.dll)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${OBJDUMP} -p ${program}
    OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot read the imports of ${program}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
  if(NOT lines)
    message(FATAL_ERROR "${program}: no imports found; is it a Windows program?")
  endif()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
      message(FATAL_ERROR "${program} needs ${dll}, which does not come with Windows")
    endif()
  endforeach()
  message(STATUS "${program}: imports only system DLLs")
endforeach()
