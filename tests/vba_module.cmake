# bindings/quillet.bas, which no VBA here compiles or runs, checked as text:
#  - every line ends in CR LF, as in the files that the VBA editor exports
#    and imports (git keeps its bytes: bindings/.gitattributes);
#  - every Declare under `#If VBA7` is PtrSafe, which 64-bit Office
#    requires, and those under `#Else` (VBA 6, before Office 2010) are the
#    same without it: each branch is compiled by some Office only, so a
#    change to one alone would go unseen here.
# MUTATE (lf, branch or ptrsafe) first breaks the module in that way, for the
# tests that show each fault caught.
#
#   cmake -DMODULE=FILE [-DMUTATE=WHAT] -P vba_module.cmake

# file(READ) drops every CR: the line ends are checked on the bytes in hex,
# each followed by a space (" 0d 0a" is a CR LF, never parts of two bytes).
file(READ ${MODULE} hex HEX)
string(REGEX REPLACE "(..)" " \\1" bytes "${hex}")
file(READ ${MODULE} text)
if(MUTATE STREQUAL "lf")
  string(REPLACE " 0d 0a" " 0a" bytes "${bytes}")
elseif(MUTATE STREQUAL "branch") # a parameter changed under #Else alone
  string(REPLACE "ByVal value As Long)\n#End If" "ByVal value As Integer)\n#End If" text "${text}")
elseif(MUTATE STREQUAL "ptrsafe") # PtrSafe dropped from one declaration
  string(REPLACE "Declare PtrSafe Sub" "Declare Sub" text "${text}")
endif()

string(REPLACE " 0d 0a" "" bare "${bytes}")
if(bare MATCHES " 0[ad]" OR NOT bytes MATCHES " 0d 0a$")
  message(FATAL_ERROR "a line does not end in CR LF: ${MODULE}")
endif()
if(NOT text MATCHES "\n#If VBA7 Then\n(.*)\n#Else\n(.*)\n#End If\n")
  message(FATAL_ERROR "no #If VBA7 Then ... #Else ... #End If: ${MODULE}")
endif()
set(vba7 "${CMAKE_MATCH_1}")
set(vba6 "${CMAKE_MATCH_2}")
if(vba7 MATCHES "Declare (Function|Sub)")
  message(FATAL_ERROR "a declaration under #If VBA7 is not PtrSafe: ${MODULE}")
endif()
string(REPLACE "Declare PtrSafe " "Declare " vba7 "${vba7}")
if(NOT vba7 STREQUAL vba6)
  message(FATAL_ERROR "the declarations under #Else differ: ${MODULE}\n#If VBA7, without PtrSafe:\n${vba7}\n#Else:\n${vba6}")
endif()
message(STATUS "${MODULE}: CR LF lines, PtrSafe declarations under #If VBA7 and the same without under #Else")
