# Checks a built module: it exports exactly the five entry points of an in-process server, by name, and imports
# from system DLLs only (no runtime DLL of the toolchain travels with it).
#   cmake -DMODULE=<file> -DOBJDUMP=<objdump> -P check_module_exports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${MODULE}")
endif()

# The name pointer table: lines "\t[   n] Name" after its heading, up to the next blank line.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([^\n]+\n)*)" table "${dump}")
string(REGEX MATCHALL "\\] [A-Za-z0-9_@]+" entries "${CMAKE_MATCH_1}")
set(exports)
foreach(entry ${entries})
  string(SUBSTRING "${entry}" 2 -1 name)
  list(APPEND exports ${name})
endforeach()
list(SORT exports)
set(expected DllCanUnloadNow DllGetClassObject DllMain DllRegisterServer DllUnregisterServer)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "exports are '${exports}', expected '${expected}'")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(system_dlls advapi32.dll gdi32.dll gdiplus.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll user32.dll)
foreach(import ${imports})
  string(SUBSTRING "${import}" 10 -1 dll)
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  list(FIND system_dlls ${dll} found)
  if(found EQUAL -1)
    message(FATAL_ERROR "imports ${dll}, which is not a system DLL")
  endif()
endforeach()
message(STATUS "exports: ${exports}")
