// A C# host for quillet, run by mono on Linux: unpacks the fields of an IPv4
// header, prints them, packs them again into a zeroed buffer and checks that
// the same bytes come back, through each of bindings/Quillet.cs's overloads
// (byte[], byte* and Span<byte>).
//
//   mcs -unsafe -define:QUILLET_SPAN ipv4_header.cs ../bindings/Quillet.cs
//   usage: mono ipv4_header.exe LIBRARY
//
// LIBRARY is the library's file (libquillet.so.1). A name without a folder
// means that file in the current folder; it is never searched for on the
// loader's path. Exit codes: 0 the bytes came back identical; 1 they differ;
// 2 usage (no LIBRARY, an empty one, or more than one argument); 3 the
// library cannot be loaded or lacks bits2int or int2bits, with the loader's
// reason.
//
// Quillet.cs declares the two functions with DllImport("quillet"), as a C#
// program declares them. Mono looks for "quillet" as libquillet.so, the
// development link; ipv4_header.exe.config maps it to libquillet.so.1, the
// library's SONAME. The host first loads LIBRARY itself, by its path, and
// the loader answers a later request for that SONAME with the file already
// loaded, so the calls reach exactly the file named.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

static class Host
{
    [DllImport("libdl.so.2")]
    static extern IntPtr dlopen(string path, int mode);
    [DllImport("libdl.so.2")]
    static extern IntPtr dlsym(IntPtr library, string name);
    [DllImport("libdl.so.2")]
    static extern IntPtr dlerror();
    const int RTLD_NOW = 2;

    static string LoaderReason()
    {
        IntPtr reason = dlerror();
        return reason == IntPtr.Zero ? "no reason given" : Marshal.PtrToStringAnsi(reason);
    }

    // A UDP datagram's IPv4 header: 192.168.0.1 to 192.168.0.199, don't fragment.
    static readonly byte[] Header = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                                     0xB8, 0x61, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0xC7};

    // The header's fields in order; each starts where the one before ends.
    static readonly string[] Names = {"version", "header length (words)", "DSCP", "ECN",
                                      "total length", "identification", "flags",
                                      "fragment offset", "time to live", "protocol",
                                      "header checksum", "source", "destination"};
    static readonly int[] Widths = {4, 4, 6, 2, 16, 16, 3, 13, 8, 8, 16, 32, 32};

    // Unpacks, prints and repacks the header through the byte[] overloads,
    // and again through the byte* and the Span<byte> ones; each repacked
    // buffer must hold the header's bytes. Mono binds a
    // method's DllImport calls when it compiles the method: these are
    // compiled only when first called, after the library is loaded.
    [MethodImpl(MethodImplOptions.NoInlining)]
    static int Repack()
    {
        byte[] packed = new byte[Header.Length];
        uint position = 0;
        for (int i = 0; i < Names.Length; ++i) {
            int width = Widths[i];
            // A 32-bit field comes back as its bit pattern in a signed int.
            uint value = unchecked((uint)Quillet.bits2int(Header, position, width));
            string shown = width == 32
                ? String.Format("{0}.{1}.{2}.{3}", value >> 24, value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF)
                : String.Format("{0} (0x{0:X})", value);
            Console.WriteLine("{0,-22} bits {1,3}-{2,3}  {3}", Names[i], position, position + width - 1, shown);
            Quillet.int2bits(packed, position, width, value);
            position += (uint)width;
        }
        byte[] throughPointer = new byte[Header.Length], throughSpan = new byte[Header.Length];
        RepackThroughPointerAndSpan(throughPointer, throughSpan);
        string[] overloads = {"byte[]", "byte*", "Span<byte>"};
        byte[][] repacked = {packed, throughPointer, throughSpan};
        for (int k = 0; k < repacked.Length; ++k)
            for (int i = 0; i < Header.Length; ++i)
                if (repacked[k][i] != Header[i]) {
                    Console.WriteLine("header repacked through {0} differs at byte {1}: {2:X2}, not {3:X2}",
                                      overloads[k], i, repacked[k][i], Header[i]);
                    return 1;
                }
        Console.WriteLine("repacked {0} bytes: identical", Header.Length);
        return 0;
    }

    // Repacks the header as Repack does, through the byte* overloads into
    // one zeroed buffer and through the Span<byte> ones into the other.
    static unsafe void RepackThroughPointerAndSpan(byte[] throughPointer, byte[] throughSpan)
    {
        uint position = 0;
        fixed (byte* header = Header, packed = throughPointer)
            foreach (int width in Widths) {
                int value = Quillet.bits2int(header, position, width);
                Quillet.int2bits(packed, position, width, unchecked((uint)value));
                value = Quillet.bits2int(new ReadOnlySpan<byte>(Header), position, width);
                Quillet.int2bits(new Span<byte>(throughSpan), position, width, unchecked((uint)value));
                position += (uint)width;
            }
    }

    static int Main(string[] args)
    {
        if (args.Length != 1 || args[0].Length == 0) {
            Console.Error.WriteLine("usage: mono ipv4_header.exe LIBRARY   (the quillet library's file)");
            return 2;
        }
        string path = args[0];
        // Mono binds dlerror on its first call, with loader calls of its own
        // that would clear a failure's reason: bind it now.
        dlerror();
        // dlopen searches the loader's path for a name without a slash.
        IntPtr library = dlopen(path.Contains("/") ? path : "./" + path, RTLD_NOW);
        if (library == IntPtr.Zero) {
            Console.Error.WriteLine("cannot load {0}: {1}", path, LoaderReason());
            return 3;
        }
        foreach (string name in new[] {"bits2int", "int2bits"})
            if (dlsym(library, name) == IntPtr.Zero) {
                Console.Error.WriteLine("{0} lacks {1}: {2}", path, name, LoaderReason());
                return 3;
            }
        try {
            return Repack();
        } catch (Exception error) when (error is DllNotFoundException || error is EntryPointNotFoundException) {
            Console.Error.WriteLine("cannot bind quillet's functions to {0}: {1}", path, error.Message);
            return 3;
        }
    }
}
