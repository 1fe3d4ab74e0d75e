// quillet's two functions for C#: the P/Invoke declarations of
// bits2int(buffer, bitOffset, bitCount) and
// int2bits(buffer, bitOffset, bitCount, value), as include/quillet.h
// declares them. Add this file to your project; it needs unsafe code
// (AllowUnsafeBlocks, or mcs -unsafe) for the pointer overloads.
//
// Each function takes the buffer as a byte[], as a byte* and, where the
// framework has Span<byte>, as a span. The Span overloads are compiled for
// .NET Core 2.1 and later, .NET 5 and later and .NET Standard 2.1 (whose
// *_OR_GREATER symbols the .NET 5 SDK and later define), and wherever
// QUILLET_SPAN is defined: mono has Span<byte> but defines no such symbol.
// Like the library, none of them checks the buffer's length: the caller
// guarantees that every byte the call touches exists.
//
// Tested with mono on Linux, where examples/ipv4_header.cs is built with
// this file and calls every overload; untested here on Windows and with
// .NET Core or .NET 5 and later.
//
// The library is found as "quillet": quillet.dll on Windows, where the
// process loads only a DLL of its own architecture (x86\bin\, x64\bin\ or
// arm64\bin\ of the ZIP). On Linux mono looks for libquillet.so, the
// development link; map "quillet" to the SONAME libquillet.so.1 in the
// program's .config file:
//   <dllmap dll="quillet" target="libquillet.so.1" os="!windows"/>
//
// 32-bit Windows DLLs are called StdCall, P/Invoke's default there, under
// the plain names bits2int and int2bits; every other target has one
// convention, which StdCall leaves unchanged.
using System;
using System.Runtime.InteropServices;

public static class Quillet
{
    const string Library = "quillet";

    // The field of bitCount bits at bitOffset, right-aligned; a 32-bit
    // field comes back as its bit pattern (unchecked((uint)result)).
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern int bits2int(byte[] buffer, uint bitOffset, int bitCount);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern unsafe int bits2int(byte* buffer, uint bitOffset, int bitCount);

    // Stores the low bitCount bits of value as the field at bitOffset, by
    // the library's rules (the field's bits in its first byte are ORed in).
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern void int2bits(byte[] buffer, uint bitOffset, int bitCount, uint value);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern unsafe void int2bits(byte* buffer, uint bitOffset, int bitCount, uint value);

#if NETCOREAPP2_1_OR_GREATER || NETSTANDARD2_1_OR_GREATER || QUILLET_SPAN
    // The span's first byte is byte 0 of the buffer; it stays pinned for
    // the call. (&MemoryMarshal.GetReference rather than fixed on the span
    // itself, which needs C# 7.3 and mcs lacks.)
    public static unsafe int bits2int(ReadOnlySpan<byte> buffer, uint bitOffset, int bitCount)
    {
        fixed (byte* bytes = &MemoryMarshal.GetReference(buffer))
            return bits2int(bytes, bitOffset, bitCount);
    }

    public static unsafe void int2bits(Span<byte> buffer, uint bitOffset, int bitCount, uint value)
    {
        fixed (byte* bytes = &MemoryMarshal.GetReference(buffer))
            int2bits(bytes, bitOffset, bitCount, value);
    }
#endif
}
