# Checks a built module: it is a module of the build's machine, it exports exactly the five entry points of an in-process server, by name, and imports
# from system DLLs only (no runtime DLL of the toolchain travels with it).
#   cmake -DMODULE=<file> -DOBJDUMP=<objdump> -DMACHINE=<i686|x86_64> -P check_module_exports.cmake
cmake_minimum_required(VERSION 3.21)
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${MODULE}")
endif()

set(formats i686 pei-i386 x86_64 pei-x86-64)
list(FIND formats "${MACHINE}" machine_index)
math(EXPR format_index "${machine_index} + 1")
list(GET formats ${format_index} format)
if(machine_index EQUAL -1 OR NOT dump MATCHES "file format ${format}\n")
  message(FATAL_ERROR "${MODULE} is not a ${MACHINE} module (${format})")
endif()

# The name table: a line "\t[   n] Name" per export after its heading, up to the next blank line. Square brackets
# would upset CMake's lists, so each line is reduced to its name first.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([^\n]+\n)*)" table "${dump}")
string(REGEX REPLACE "[^\n]*\\] ([A-Za-z0-9_@]+)\n" "\\1;" exports "${CMAKE_MATCH_1}")
string(REGEX REPLACE ";$" "" exports "${exports}")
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
