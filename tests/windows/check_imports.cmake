# Reads a Windows program's import table with objdump and compares it with the list kept in the tree, so
# that a new import (a function a supported Windows version may lack, or a DLL that is not part of the
# system) is a deliberate change. Fails on any difference and names it.
#   cmake -DOBJDUMP=<objdump> -DEXE=<program> -DALLOWED=<list> [-DFORBIDDEN=<f1;f2>] [-DWRITE=ON] -P check_imports.cmake
# The list holds one "dll function" a line, the DLL in lower case. WRITE=ON rewrites it from the program.

cmake_minimum_required(VERSION 3.25)

# The DLLs that every supported Windows version has; nothing else may be imported.
set(SYSTEM_DLLS kernel32.dll user32.dll gdi32.dll advapi32.dll comctl32.dll msvcrt.dll shell32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${EXE}")
endif()

# Each DLL's block: "DLL Name: X", a header line, then "<vma> <hint> <name>" lines up to a blank line.
string(REPLACE "\n" ";" lines "${dump}")
set(imports "")
set(dll "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
  elseif(dll AND line MATCHES "^[ \t]+[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+([^ \t]+)[ \t]*$")
    list(APPEND imports "${dll} ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[ \t]*$")
    set(dll "")
  endif()
endforeach()
list(REMOVE_DUPLICATES imports)
list(SORT imports)
if(NOT imports)
  message(FATAL_ERROR "no imports read from ${EXE}")
endif()

if(WRITE)
  list(JOIN imports "\n" text)
  file(WRITE ${ALLOWED} "${text}\n")
  message("wrote ${ALLOWED}")
  return()
endif()

set(failures 0)
foreach(import IN LISTS imports)
  string(REGEX REPLACE " .*" "" import_dll "${import}")
  if(NOT import_dll IN_LIST SYSTEM_DLLS)
    message("not a system DLL: ${import}")
    math(EXPR failures "${failures} + 1")
  endif()
  string(REGEX REPLACE "^[^ ]+ " "" function "${import}")
  if(function IN_LIST FORBIDDEN)
    message("must never be imported by this program: ${import}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

file(STRINGS ${ALLOWED} allowed)
foreach(import IN LISTS imports)
  if(NOT import IN_LIST allowed)
    message("new import: ${import}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(import IN LISTS allowed)
  if(NOT import IN_LIST imports)
    message("listed but no longer imported: ${import}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${EXE}: ${failures} difference(s) from ${ALLOWED}; a deliberate change updates the list "
                      "(run this script with -DWRITE=ON) after checking that Windows XP has each function")
endif()
list(LENGTH imports count)
message("${EXE}: ${count} imports, all listed")
