Attribute VB_Name = "Quillet"
' quillet's two functions for VBA: the declarations of
' bits2int(buffer, bitOffset, bitCount) and
' int2bits(buffer, bitOffset, bitCount, value), as include/quillet.h
' declares them. Import this file into the project (File, Import File).
'
' Untested: no VBA runtime here. Nothing has compiled or run this module;
' its only check is that of its text (tests/vba_module.cmake).
'
' A process loads only a DLL of its own architecture: 32-bit Office loads
' x86\bin\quillet.dll of the ZIP (StdCall, under the plain names that
' Declare asks for), 64-bit Office (VBA7, the default install since Office
' 2019) loads x64\bin\quillet.dll. "quillet.dll" is found by Windows' DLL
' search, so either give Lib the DLL's full path or make its folder the
' current one (ChDrive, ChDir) before the first call; the DLL stays loaded
' after it.
'
' Pass the buffer as the first element of a Byte array, which must hold
' every byte the call touches: the library never learns its length.
' VBA has no unsigned types: pass a position or value of 2^31 or more as
' the Long with the same bit pattern (&H80000000 for 2^31); a 32-bit field
' comes back as its bit pattern, negative when its first bit is 1.
'
'   Dim header(0 To 19) As Byte
'   int2bits header(0), 0, 4, 4        ' version
'   Debug.Print bits2int(header(0), 0, 4)
Option Explicit

#If VBA7 Then
Public Declare PtrSafe Function bits2int Lib "quillet.dll" (ByRef buffer As Byte, ByVal bitOffset As Long, ByVal bitCount As Long) As Long
Public Declare PtrSafe Sub int2bits Lib "quillet.dll" (ByRef buffer As Byte, ByVal bitOffset As Long, ByVal bitCount As Long, ByVal value As Long)
#Else
Public Declare Function bits2int Lib "quillet.dll" (ByRef buffer As Byte, ByVal bitOffset As Long, ByVal bitCount As Long) As Long
Public Declare Sub int2bits Lib "quillet.dll" (ByRef buffer As Byte, ByVal bitOffset As Long, ByVal bitCount As Long, ByVal value As Long)
#End If
