/* A valgrind tool that prints every load and store of the traced program
 * that touches one address range, in the order in which they happen, as
 * lines " L address,size" and " S address,size" (address in hexadecimal,
 * size in bytes): the form that the qemu plugin prints, so that one checker
 * reads both. A load and a store made by one instruction (an OR into memory)
 * give an L line, then an S line.
 *
 *   VALGRIND_LIB=DIR valgrind --tool=accesses --vex-iropt-level=0 \
 *       --trace-fd=N --from=ADDRESS --to=ADDRESS PROGRAM...
 *
 * DIR holds this tool as accesses-PLATFORM and valgrind's own
 * vgpreload_core-PLATFORM.so. --vex-iropt-level=0 keeps a load whose value
 * goes unused, which valgrind's optimiser would otherwise drop before the
 * tool sees it.
 *
 * Unlike lackey, which prints every instruction and every access of the
 * whole process one write at a time, this prints only the accesses to the
 * range, through a buffer: tracing costs about what running under valgrind
 * costs.
 */

#include "pub_tool_basics.h"
#include "pub_tool_libcassert.h"
#include "pub_tool_libcbase.h"
#include "pub_tool_libcfile.h"
#include "pub_tool_libcprint.h"
#include "pub_tool_machine.h"
#include "pub_tool_options.h"
#include "pub_tool_tooliface.h"

static Int out_fd = -1;
static Addr from, to;

static HChar pending[1 << 16];
static Int pending_used;

static void flush_pending(void)
{
   Int done = 0;
   while (done < pending_used) {
      Int n = VG_(write)(out_fd, pending + done, pending_used - done);
      tl_assert2(n > 0, "accesses: cannot write the trace");
      done += n;
   }
   pending_used = 0;
}

/* Runs before each load or store of the program: `info` is the size in
 * bytes, times 2, plus 1 for a store. An access that reaches into the range
 * from below counts too. */
static VG_REGPARM(2) void on_access(Addr address, UWord info)
{
   UWord size = info >> 1;
   if (address >= to || address + size <= from)
      return;
   if (pending_used > (Int)sizeof pending - 64)
      flush_pending();
   pending_used += VG_(sprintf)(pending + pending_used, " %c %08lx,%lu\n",
                                (info & 1) ? 'S' : 'L', address, size);
}

/* Adds a call of on_access before the access, only if `guard` (when not
 * NULL) holds. */
static void add_access(IRSB *out, IRExpr *address, Int size, Bool store, IRExpr *guard)
{
   IRExpr **args = mkIRExprVec_2(address, mkIRExpr_HWord((HWord)(size * 2 + (store ? 1 : 0))));
   IRDirty *call = unsafeIRDirty_0_N(2, "on_access", VG_(fnptr_to_fnentry)(on_access), args);
   if (guard != NULL)
      call->guard = guard;
   addStmtToIRSB(out, IRStmt_Dirty(call));
}

static Int loaded_size(IRLoadGOp conversion)
{
   switch (conversion) {
   case ILGop_IdentV128: return 16;
   case ILGop_Ident64: return 8;
   case ILGop_Ident32: return 4;
   case ILGop_16Uto32: case ILGop_16Sto32: return 2;
   case ILGop_8Uto32: case ILGop_8Sto32: return 1;
   default: tl_assert(0);
   }
}

/* Copies a block of the program, with a call of on_access before every
 * statement that loads or stores. */
static IRSB *instrument(VgCallbackClosure *closure, IRSB *in, const VexGuestLayout *layout,
                        const VexGuestExtents *extents, const VexArchInfo *archinfo,
                        IRType guestWord, IRType hostWord)
{
   IRSB *out = deepCopyIRSBExceptStmts(in);
   for (Int i = 0; i < in->stmts_used; ++i) {
      IRStmt *st = in->stmts[i];
      if (st == NULL)
         continue;
      switch (st->tag) {
      case Ist_WrTmp:
         if (st->Ist.WrTmp.data->tag == Iex_Load)
            add_access(out, st->Ist.WrTmp.data->Iex.Load.addr,
                       sizeofIRType(st->Ist.WrTmp.data->Iex.Load.ty), False, NULL);
         break;
      case Ist_Store:
         add_access(out, st->Ist.Store.addr,
                    sizeofIRType(typeOfIRExpr(in->tyenv, st->Ist.Store.data)), True, NULL);
         break;
      case Ist_LoadG: {
         IRLoadG *load = st->Ist.LoadG.details;
         add_access(out, load->addr, loaded_size(load->cvt), False, load->guard);
         break;
      }
      case Ist_StoreG: {
         IRStoreG *store = st->Ist.StoreG.details;
         add_access(out, store->addr, sizeofIRType(typeOfIRExpr(in->tyenv, store->data)), True,
                    store->guard);
         break;
      }
      case Ist_CAS: {
         IRCAS *cas = st->Ist.CAS.details;
         Int size = sizeofIRType(typeOfIRExpr(in->tyenv, cas->dataLo)) * (cas->dataHi ? 2 : 1);
         add_access(out, cas->addr, size, False, NULL);
         add_access(out, cas->addr, size, True, NULL);
         break;
      }
      case Ist_LLSC:
         add_access(out, st->Ist.LLSC.addr,
                    sizeofIRType(st->Ist.LLSC.storedata == NULL
                                     ? typeOfIRTemp(in->tyenv, st->Ist.LLSC.result)
                                     : typeOfIRExpr(in->tyenv, st->Ist.LLSC.storedata)),
                    st->Ist.LLSC.storedata != NULL, NULL);
         break;
      case Ist_Dirty: {
         IRDirty *helper = st->Ist.Dirty.details;
         if (helper->mFx == Ifx_Read || helper->mFx == Ifx_Modify)
            add_access(out, helper->mAddr, helper->mSize, False, NULL);
         if (helper->mFx == Ifx_Write || helper->mFx == Ifx_Modify)
            add_access(out, helper->mAddr, helper->mSize, True, NULL);
         break;
      }
      default:
         break;
      }
      addStmtToIRSB(out, st);
   }
   return out;
}

static Bool process_option(const HChar *arg)
{
   const HChar *text;
   if VG_INT_CLO(arg, "--trace-fd", out_fd) {}
   else if VG_STR_CLO(arg, "--from", text) from = (Addr)VG_(strtoull16)(text, NULL);
   else if VG_STR_CLO(arg, "--to", text) to = (Addr)VG_(strtoull16)(text, NULL);
   else return False;
   return True;
}

static void print_usage(void)
{
   VG_(printf)("    --trace-fd=N --from=ADDRESS --to=ADDRESS  where the lines go, and the range\n");
}

static void print_debug_usage(void)
{
}

static void post_options(void)
{
   if (out_fd < 0 || to <= from)
      VG_(fmsg_bad_option)("--trace-fd, --from, --to", "all three are needed, with --from below --to\n");
}

static void finish(Int exitcode)
{
   flush_pending();
}

static void pre_options(void)
{
   VG_(details_name)("accesses");
   VG_(details_version)(NULL);
   VG_(details_description)("every load and store to one address range");
   VG_(details_copyright_author)("part of quillet's tests");
   VG_(details_bug_reports_to)("quillet's developers");
   VG_(basic_tool_funcs)(post_options, instrument, finish);
   VG_(needs_command_line_options)(process_option, print_usage, print_debug_usage);
}

VG_DETERMINE_INTERFACE_VERSION(pre_options)
