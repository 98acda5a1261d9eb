// A qemu-user plugin that counts the guest instructions executed, one counter
// per instruction address (an inline add before each instruction, so the count
// is per instruction, not per block). At exit it writes to the file named by
// its argument out=PATH the total, the guest's file mappings and every
// address's count; count_runner maps the addresses to functions.
//
//   qemu-riscv64 -plugin build/bench/bench/libcount_plugin.so,out=/tmp/counts ...
//
// Debian's qemu ships no plugin header, so the few entry points of the plugin
// API (version 1, as QEMU 7.2 has it) used here are declared below, from
// QEMU's documentation of that API. Besides the counting ones, the host
// address of an instruction gives the shift between guest and host addresses,
// which turns the host's /proc/self/maps into the guest's file mappings.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" {

using qemu_plugin_id_t = std::uint64_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
// Only the leading member is read; the rest of QEMU's structure follows it.
struct qemu_info_t {
  const char* target_name;
};
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
using qemu_plugin_vcpu_tb_trans_cb_t = void (*)(qemu_plugin_id_t, qemu_plugin_tb*);
using qemu_plugin_udata_cb_t = void (*)(qemu_plugin_id_t, void*);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
std::size_t qemu_plugin_tb_n_insns(const qemu_plugin_tb* tb);
qemu_plugin_insn* qemu_plugin_tb_get_insn(const qemu_plugin_tb* tb, std::size_t index);
void qemu_plugin_register_vcpu_insn_exec_inline(qemu_plugin_insn* insn, qemu_plugin_op op,
                                                void* ptr, std::uint64_t imm);
std::uint64_t qemu_plugin_insn_vaddr(const qemu_plugin_insn* insn);
void* qemu_plugin_insn_haddr(const qemu_plugin_insn* insn);

__attribute__((visibility("default"))) extern const int qemu_plugin_version;
__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id,
                                                               const qemu_info_t* info, int argc,
                                                               char** argv);
}

const int qemu_plugin_version = 1;

namespace {

std::string output_path;
std::string target_name;
// Node-based, so a counter's address stays put while the map grows: the
// translated code adds to it directly. A block translated again (after a
// flush, or split at a fault) finds the counters of its addresses in place.
// The adds are not atomic: the programs counted here have one thread.
std::unordered_map<std::uint64_t, std::uint64_t> counts;
std::mutex counts_mutex;
// Host address minus guest address: in user mode the guest's memory is the
// host's, shifted by one constant (zero when the guest's layout fits as is).
std::uintptr_t guest_base = 0;
bool guest_base_known = false;

void Translate(qemu_plugin_id_t, qemu_plugin_tb* tb) {
  const std::lock_guard<std::mutex> lock(counts_mutex);
  const std::size_t n = qemu_plugin_tb_n_insns(tb);
  for (std::size_t i = 0; i < n; ++i) {
    qemu_plugin_insn* const insn = qemu_plugin_tb_get_insn(tb, i);
    const std::uint64_t vaddr = qemu_plugin_insn_vaddr(insn);
    if (!guest_base_known) {
      const void* const haddr = qemu_plugin_insn_haddr(insn);
      guest_base = reinterpret_cast<std::uintptr_t>(haddr) - static_cast<std::uintptr_t>(vaddr);
      guest_base_known = haddr != nullptr;
    }
    qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64, &counts[vaddr], 1);
  }
}

// The guest's file mappings are the host's (this process's), shifted back by
// guest_base; only those that hold a counted address are written (the rest
// are QEMU's own, or the guest's data).
void WriteMappings(std::FILE* out, const std::vector<std::uint64_t>& addresses) {
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return;
  char line[4096];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char perms[8] = {};
    unsigned long long offset = 0;
    int path_at = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %7s %llx %*s %*s %n", &start, &end, perms,
                    &offset, &path_at) != 4 ||
        path_at == 0 || line[path_at] != '/') {
      continue;
    }
    if (start < guest_base) continue;
    const auto first = std::lower_bound(addresses.begin(), addresses.end(), start - guest_base);
    if (first == addresses.end() || *first >= end - guest_base) continue;
    line[std::strcspn(line, "\n")] = '\0';
    std::fprintf(out, "map %" PRIxPTR " %" PRIxPTR " %llx %s\n", start - guest_base,
                 end - guest_base, offset, line + path_at);
  }
  std::fclose(maps);
}

void Exit(qemu_plugin_id_t, void*) {
  const std::lock_guard<std::mutex> lock(counts_mutex);
  std::FILE* out = std::fopen(output_path.c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "count_plugin: cannot write %s\n", output_path.c_str());
    return;
  }
  std::uint64_t total = 0;
  std::vector<std::uint64_t> addresses;
  for (const auto& [vaddr, count] : counts) {
    total += count;
    if (count != 0) addresses.push_back(vaddr);
  }
  std::sort(addresses.begin(), addresses.end());
  std::fprintf(out, "target %s\ntotal %" PRIu64 "\n", target_name.c_str(), total);
  WriteMappings(out, addresses);
  for (const std::uint64_t vaddr : addresses) {
    std::fprintf(out, "insn %" PRIx64 " %" PRIu64 "\n", vaddr, counts[vaddr]);
  }
  std::fclose(out);
}

}  // namespace

int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "out=", 4) == 0) output_path = argv[i] + 4;
  }
  if (output_path.empty()) {
    std::fprintf(stderr, "count_plugin: needs out=PATH\n");
    return 1;
  }
  target_name = info->target_name != nullptr ? info->target_name : "";
  qemu_plugin_register_vcpu_tb_trans_cb(id, Translate);
  qemu_plugin_register_atexit_cb(id, Exit, nullptr);
  return 0;
}
