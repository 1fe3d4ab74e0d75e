// A plugin for qemu's user-mode emulators (qemu-<target>, the dynamically
// linked build: the static ones load no plugins) that prints every load and
// store of the guest that starts in one address range, in the order in which
// they happen, as lines " L address,size" and " S address,size" (address in
// hexadecimal, size in bytes): the form that the valgrind tool beside it
// prints, so that one checker reads both.
//
//   qemu-aarch64 -plugin libquillet_trace_qemu.so,fd=N,from=ADDRESS,to=ADDRESS ...
//
// Debian ships no header for qemu's plugin interface, so the few functions
// and types used are declared here as qemu 7.2 documents them (plugin
// interface version 1).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
using qemu_plugin_id_t = uint64_t;
using qemu_plugin_meminfo_t = uint32_t;
struct qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
enum qemu_plugin_mem_rw { QEMU_PLUGIN_MEM_R = 1, QEMU_PLUGIN_MEM_W, QEMU_PLUGIN_MEM_RW };
using qemu_plugin_vcpu_tb_trans_cb_t = void (*)(qemu_plugin_id_t, qemu_plugin_tb *);
using qemu_plugin_vcpu_mem_cb_t = void (*)(unsigned int, qemu_plugin_meminfo_t, uint64_t, void *);
using qemu_plugin_udata_cb_t = void (*)(qemu_plugin_id_t, void *);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, qemu_plugin_vcpu_tb_trans_cb_t);
size_t qemu_plugin_tb_n_insns(const qemu_plugin_tb *);
qemu_plugin_insn *qemu_plugin_tb_get_insn(const qemu_plugin_tb *, size_t);
void qemu_plugin_register_vcpu_mem_cb(qemu_plugin_insn *, qemu_plugin_vcpu_mem_cb_t,
                                      qemu_plugin_cb_flags, qemu_plugin_mem_rw, void *);
unsigned int qemu_plugin_mem_size_shift(qemu_plugin_meminfo_t);
bool qemu_plugin_mem_is_store(qemu_plugin_meminfo_t);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, qemu_plugin_udata_cb_t, void *);

__attribute__((visibility("default"))) extern const int qemu_plugin_version;
__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t, const qemu_info_t *,
                                                               int, char **);
}

const int qemu_plugin_version = 1;

namespace {

FILE *out;
uint64_t from, to;

// Runs after each load or store of the guest.
void onAccess(unsigned int, qemu_plugin_meminfo_t info, uint64_t address, void *)
{
    if (address >= from && address < to)
        std::fprintf(out, " %c %08llx,%u\n", qemu_plugin_mem_is_store(info) ? 'S' : 'L',
                     static_cast<unsigned long long>(address), 1u << qemu_plugin_mem_size_shift(info));
}

// Runs once for each block of guest code that qemu translates.
void onTranslate(qemu_plugin_id_t, qemu_plugin_tb *block)
{
    for (size_t i = 0, n = qemu_plugin_tb_n_insns(block); i < n; ++i)
        qemu_plugin_register_vcpu_mem_cb(qemu_plugin_tb_get_insn(block, i), onAccess,
                                         QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW, nullptr);
}

void onExit(qemu_plugin_id_t, void *)
{
    std::fflush(out);
}

} // namespace

// Takes fd=N (where the lines go), from= and to= (the range), and fails
// unless it has all three.
int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *, int argc, char **argv)
{
    int fd = -1;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "fd=", 3) == 0)
            fd = std::atoi(argv[i] + 3);
        else if (std::strncmp(argv[i], "from=", 5) == 0)
            from = std::strtoull(argv[i] + 5, nullptr, 0);
        else if (std::strncmp(argv[i], "to=", 3) == 0)
            to = std::strtoull(argv[i] + 3, nullptr, 0);
    }
    out = fd < 0 || to <= from ? nullptr : fdopen(fd, "w");
    if (out == nullptr)
        return 1;
    qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslate);
    qemu_plugin_register_atexit_cb(id, onExit, nullptr);
    return 0;
}
