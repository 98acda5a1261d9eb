// Instructions per value on every architecture: builds the release program and
// the reference program (bench/e2e/reference.cpp) for each Debian architecture,
// runs both under qemu-user with count_plugin on the end-to-end benchmark's
// input, standard output to a file, and prints each one's guest instructions
// per value and the ratio; on x86-64 callgrind's figures beside them. With
// --functions it also prints, per architecture, what the counts are made of:
// the top functions (from the ELF symbol tables, by the cross binutils' nm)
// and the share of each mapped file. The release build inlines most of the
// number paths into a few functions; --inlined adds, for those architectures,
// the program's counts by inlined function and by source line, from the debug
// information of the same build made again with -g (its code is checked to be
// the same bytes).
//
//   count_runner [--values N] [--arch A,B,...] [--functions A,B,...|all] [--inlined]
//                [--top K] [--build DIR] [--jobs J]
//
// Builds go to DIR/<arch>/program, program-g and reference (default
// build/count in the source tree); the counts, outputs and logs of each run
// stay beside them.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Arch {
  const char* name;    // Debian's
  const char* triple;  // of the cross toolchain; empty for the host
  const char* qemu;
  std::string Tool(const char* tool) const {
    return *triple == '\0' ? std::string(tool) : std::string(triple) + "-" + tool;
  }
};

constexpr Arch kArchs[] = {
    {"amd64", "", "qemu-x86_64"},
    {"i386", "i686-linux-gnu", "qemu-i386"},
    {"arm64", "aarch64-linux-gnu", "qemu-aarch64"},
    {"armhf", "arm-linux-gnueabihf", "qemu-arm"},
    {"s390x", "s390x-linux-gnu", "qemu-s390x"},
    {"riscv64", "riscv64-linux-gnu", "qemu-riscv64"},
    {"ppc64el", "powerpc64le-linux-gnu", "qemu-ppc64le"},
};

constexpr const char* kPrograms[] = {"repair", "reference"};

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string Beside(const char* self, const char* name) {
  std::string path = self;
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + name;
}

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadWhole(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char piece[1 << 16];
  for (size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;) text.append(piece, got);
  std::fclose(file);
  return text;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t next; (next = text.find(separator, at)) != std::string::npos; at = next + 1) {
    parts.push_back(text.substr(at, next - at));
  }
  parts.push_back(text.substr(at));
  return parts;
}

bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

bool OnPath(const std::string& name) {
  return std::system(("command -v " + Quote(name) + " > /dev/null 2>&1").c_str()) == 0;
}

// One command of a build, its output appended to the log.
bool Step(const std::vector<std::string>& argv, const std::string& log) {
  std::string command;
  for (const std::string& arg : argv) command += Quote(arg) + " ";
  FILE* file = std::fopen(log.c_str(), "a");
  if (file != nullptr) {
    std::fprintf(file, "+ %s\n", command.c_str());
    std::fclose(file);
  }
  return std::system((command + ">> " + Quote(log) + " 2>&1").c_str()) == 0;
}

struct Target {
  const Arch* arch;
  std::string dir;  // DIR/<arch>
  std::string Program(size_t k) const {
    return k == 0 ? dir + "/program/src/repair" : dir + "/reference/e2e_reference";
  }
  std::string DebugProgram() const { return dir + "/program-g/src/repair"; }
  std::string File(size_t k, const char* what) const {
    return dir + "/" + kPrograms[k] + "." + what;
  }
};

// The release preset's build of the program (tests off: the count needs only
// the program) and the reference, each configured once and brought up to date
// at every run; with `debug_info` the program once more with -g, for its
// inlined functions and lines.
bool Build(const Target& target, const std::string& source, bool debug_info) {
  const std::string log = target.dir + "/build.log";
  std::remove(log.c_str());
  // Configured once (a CMakeCache.txt there), built at every run.
  auto build = [&](const std::string& dir, std::vector<std::string> configure,
                   std::vector<std::string> extra) {
    configure.insert(configure.end(), {"-B", dir});
    if (*target.arch->triple != '\0') {
      configure.insert(configure.end(), {"--toolchain", source + "/cmake/toolchains/" +
                                                            target.arch->triple + ".cmake"});
    }
    configure.insert(configure.end(), extra.begin(), extra.end());
    return (FileExists(dir + "/CMakeCache.txt") || Step(configure, log)) &&
           Step({"cmake", "--build", dir}, log);
  };
  const std::vector<std::string> program = {"cmake",    "-S",      source,
                                            "--preset", "release", "-DREPAIR_BUILD_TESTS=OFF"};
  const char* flags = std::getenv("CXXFLAGS");
  const bool built =
      build(target.dir + "/program", program, {}) &&
      build(target.dir + "/reference",
            {"cmake", "-S", source + "/bench/count/reference", "-G", "Ninja"},
            {"-DCMAKE_BUILD_TYPE=Release"}) &&
      (!debug_info || build(target.dir + "/program-g", program,
                            {"-DCMAKE_CXX_FLAGS=" + std::string(flags ? flags : "") + " -g"}));
  if (!built) {
    std::fprintf(stderr, "%s: the build failed, see %s\n", target.arch->name, log.c_str());
  }
  return built;
}

struct Job {
  std::vector<std::string> argv;
  std::string input;
  std::string output;
  std::string log;  // standard error
};

// Runs the jobs, at most `parallel` at once; false if any fails.
bool RunJobs(const std::vector<Job>& jobs, long parallel) {
  std::map<pid_t, const Job*> running;
  bool all_ok = true;
  auto reap = [&] {
    int status = 0;
    const pid_t pid = wait(&status);
    const Job* job = running[pid];
    running.erase(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s ended with status %d (see %s)\n", job->argv[0].c_str(), status,
                   job->log.c_str());
      all_ok = false;
    }
  };
  for (const Job& job : jobs) {
    while (static_cast<long>(running.size()) >= parallel) reap();
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = open(job.input.c_str(), O_RDONLY);
      const int out = open(job.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(job.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> args;
      for (const std::string& arg : job.argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    running[pid] = &job;
  }
  while (!running.empty()) reap();
  return all_ok;
}

// What count_plugin wrote: the total, the guest's file mappings and the count
// of every executed instruction address.
struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t offset = 0;
  std::string path;
};

struct Counts {
  std::uint64_t total = 0;
  std::vector<Mapping> mappings;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> insns;  // address, count
};

Counts ReadCounts(const std::string& path) {
  Counts counts;
  for (const std::string& line : Split(ReadWhole(path), '\n')) {
    const std::vector<std::string> words = Split(line, ' ');
    if (words[0] == "total" && words.size() == 2) {
      counts.total = std::strtoull(words[1].c_str(), nullptr, 10);
    } else if (words[0] == "insn" && words.size() == 3) {
      counts.insns.emplace_back(std::strtoull(words[1].c_str(), nullptr, 16),
                                std::strtoull(words[2].c_str(), nullptr, 10));
    } else if (words[0] == "map" && words.size() >= 5) {
      Mapping mapping;
      mapping.start = std::strtoull(words[1].c_str(), nullptr, 16);
      mapping.end = std::strtoull(words[2].c_str(), nullptr, 16);
      mapping.offset = std::strtoull(words[3].c_str(), nullptr, 16);
      mapping.path = line.substr(line.find(" /") + 1);
      counts.mappings.push_back(mapping);
    }
  }
  std::sort(counts.mappings.begin(), counts.mappings.end(),
            [](const Mapping& a, const Mapping& b) { return a.start < b.start; });
  return counts;
}

// The executable parts of an ELF file (either class, either byte order): its
// loadable segments, enough to turn a file offset into the address its
// symbols are given at, or its sections of code alone.
struct Segment {
  std::uint64_t offset = 0;
  std::uint64_t vaddr = 0;
  std::uint64_t size = 0;
};

enum class Parts { kSegments, kCodeSections };

std::vector<Segment> ExecutableParts(const std::string& elf, Parts parts) {
  std::vector<Segment> found;
  if (elf.size() < 64 || elf.compare(0, 4, "\177ELF") != 0) return found;
  const bool wide = elf[4] == 2;
  const bool big = elf[5] == 2;
  auto read = [&](std::uint64_t at, int bytes) {
    std::uint64_t value = 0;
    if (at + static_cast<std::uint64_t>(bytes) > elf.size()) return value;
    for (int i = 0; i < bytes; ++i) {
      const auto byte = static_cast<unsigned char>(elf[at + static_cast<std::uint64_t>(i)]);
      value |= std::uint64_t{byte} << (8 * (big ? bytes - 1 - i : i));
    }
    return value;
  };
  const int word = wide ? 8 : 4;
  if (parts == Parts::kSegments) {
    const std::uint64_t phoff = read(wide ? 32 : 28, word);
    const std::uint64_t phentsize = read(wide ? 54 : 42, 2);
    const std::uint64_t phnum = read(wide ? 56 : 44, 2);
    constexpr std::uint64_t kLoad = 1;
    constexpr std::uint64_t kExecute = 1;
    for (std::uint64_t i = 0; i < phnum; ++i) {
      const std::uint64_t at = phoff + i * phentsize;
      if (read(at, 4) != kLoad || (read(at + (wide ? 4 : 24), 4) & kExecute) == 0) continue;
      found.push_back({read(at + (wide ? 8 : 4), word), read(at + (wide ? 16 : 8), word),
                       read(at + (wide ? 32 : 16), word)});
    }
  } else {
    const std::uint64_t shoff = read(wide ? 40 : 32, word);
    const std::uint64_t shentsize = read(wide ? 58 : 46, 2);
    const std::uint64_t shnum = read(wide ? 60 : 48, 2);
    constexpr std::uint64_t kNoBits = 8;
    constexpr std::uint64_t kExecInstr = 4;
    for (std::uint64_t i = 0; i < shnum; ++i) {
      const std::uint64_t at = shoff + i * shentsize;
      if (read(at + 4, 4) == kNoBits || (read(at + 8, word) & kExecInstr) == 0) continue;
      found.push_back({read(at + (wide ? 24 : 16), word), read(at + (wide ? 16 : 12), word),
                       read(at + (wide ? 32 : 20), word)});
    }
  }
  return found;
}

struct Symbol {
  std::uint64_t address = 0;
  std::uint64_t size = 0;  // 0: not known
  std::string name;
};

// The functions of an ELF file by nm: its symbol table, or the dynamic one
// when it has been stripped (the distribution's libraries).
std::vector<Symbol> Functions(const std::string& nm, const std::string& path) {
  std::vector<Symbol> symbols;
  for (const char* table : {"", " -D"}) {
    const std::string command =
        nm + table + " -C -S --defined-only " + Quote(path) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) break;
    std::string text;
    char piece[1 << 16];
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, pipe)) > 0;) text.append(piece, got);
    pclose(pipe);
    for (const std::string& line : Split(text, '\n')) {
      // "address [size] type name", the name possibly with blanks in it.
      const std::vector<std::string> words = Split(line, ' ');
      if (words.size() < 3) continue;
      const bool sized = words[1].size() > 1;
      if (sized && words.size() < 4) continue;
      const std::string& type = words[sized ? 2 : 1];
      if (type.size() != 1 || std::strchr("TtWwi", type[0]) == nullptr) continue;
      Symbol symbol;
      symbol.address = std::strtoull(words[0].c_str(), nullptr, 16);
      symbol.size = sized ? std::strtoull(words[1].c_str(), nullptr, 16) : 0;
      symbol.name = line.substr(line.find(' ' + type + ' ') + 3);
      symbols.push_back(symbol);
    }
    if (!symbols.empty()) break;
  }
  // Of aliases at one address, the sized one with the shortest name.
  std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) {
    if (a.address != b.address) return a.address < b.address;
    if ((a.size == 0) != (b.size == 0)) return a.size != 0;
    return a.name.size() < b.name.size();
  });
  symbols.erase(
      std::unique(symbols.begin(), symbols.end(),
                  [](const Symbol& a, const Symbol& b) { return a.address == b.address; }),
      symbols.end());
  return symbols;
}

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

struct Breakdown {
  std::map<std::string, std::uint64_t> by_function;
  std::map<std::string, std::uint64_t> by_file;
  // The counts at the ELF addresses of the file named `own`.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> own;
};

// Each address to its mapping, the mapping's file offset to the ELF address,
// that to the function which holds it.
Breakdown Attribute(const Counts& counts, const std::string& nm, const std::string& own) {
  struct FileInfo {
    std::vector<Segment> segments;
    std::vector<Symbol> symbols;
  };
  std::map<std::string, FileInfo> files;
  Breakdown breakdown;
  for (const auto& [address, count] : counts.insns) {
    const auto after =
        std::upper_bound(counts.mappings.begin(), counts.mappings.end(), address,
                         [](std::uint64_t a, const Mapping& mapping) { return a < mapping.start; });
    if (after == counts.mappings.begin() || address >= std::prev(after)->end) {
      breakdown.by_function["[no file]"] += count;
      breakdown.by_file["[no file]"] += count;
      continue;
    }
    const Mapping& mapping = *std::prev(after);
    const std::string file = BaseName(mapping.path);
    breakdown.by_file[file] += count;
    auto known = files.find(mapping.path);
    if (known == files.end()) {
      known = files
                  .emplace(mapping.path,
                           FileInfo{ExecutableParts(ReadWhole(mapping.path), Parts::kSegments),
                                    Functions(nm, mapping.path)})
                  .first;
    }
    const FileInfo& info = known->second;
    const std::uint64_t offset = address - mapping.start + mapping.offset;
    std::string name = "[" + file + ", no symbol]";
    for (const Segment& segment : info.segments) {
      if (offset < segment.offset || offset >= segment.offset + segment.size) continue;
      const std::uint64_t vaddr = offset - segment.offset + segment.vaddr;
      if (mapping.path == own) breakdown.own.emplace_back(vaddr, count);
      const auto symbol =
          std::upper_bound(info.symbols.begin(), info.symbols.end(), vaddr,
                           [](std::uint64_t a, const Symbol& s) { return a < s.address; });
      if (symbol != info.symbols.begin()) {
        const Symbol& holder = *std::prev(symbol);
        if (holder.size == 0 || vaddr < holder.address + holder.size) name = holder.name;
      }
      break;
    }
    breakdown.by_function[name] += count;
  }
  return breakdown;
}

// Whether the code sections of two ELF files hold the same bytes at the same
// addresses: then the debug information of one describes the other.
bool SameCode(const std::string& a, const std::string& b) {
  const std::string elf_a = ReadWhole(a);
  const std::string elf_b = ReadWhole(b);
  const std::vector<Segment> code_a = ExecutableParts(elf_a, Parts::kCodeSections);
  const std::vector<Segment> code_b = ExecutableParts(elf_b, Parts::kCodeSections);
  if (code_a.empty() || code_a.size() != code_b.size()) return false;
  for (size_t i = 0; i < code_a.size(); ++i) {
    const Segment& x = code_a[i];
    const Segment& y = code_b[i];
    if (x.vaddr != y.vaddr || x.size != y.size ||
        elf_a.compare(x.offset, x.size, elf_b, y.offset, y.size) != 0) {
      return false;
    }
  }
  return true;
}

// The innermost function (inlined or not) and source line of each address,
// by addr2line on the file's debug information.
void Inlined(const std::string& addr2line, const std::string& file,
             const std::vector<std::pair<std::uint64_t, std::uint64_t>>& counts,
             std::map<std::string, std::uint64_t>& by_function,
             std::map<std::string, std::uint64_t>& by_line) {
  const std::string list = file + ".addresses";
  FILE* out = std::fopen(list.c_str(), "w");
  if (out == nullptr) return;
  for (const auto& [address, count] : counts) std::fprintf(out, "%" PRIx64 "\n", address);
  std::fclose(out);
  const std::string command =
      addr2line + " -a -f -i -C -e " + Quote(file) + " < " + Quote(list) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return;
  std::string text;
  char piece[1 << 16];
  for (size_t got; (got = std::fread(piece, 1, sizeof piece, pipe)) > 0;) text.append(piece, got);
  pclose(pipe);
  std::remove(list.c_str());
  // Per address: its line "0x...", then pairs of lines (function, file:line),
  // innermost first.
  const std::vector<std::string> lines = Split(text, '\n');
  size_t next = 0;
  const std::string source = std::string(REPAIR_SOURCE_DIR) + "/";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("0x", 0) != 0 || next >= counts.size()) continue;
    const std::uint64_t count = counts[next++].second;
    std::string function = i + 1 < lines.size() ? lines[i + 1] : "??";
    std::string where = i + 2 < lines.size() ? lines[i + 2] : "??";
    where = where.substr(0, where.find(" (discriminator"));
    if (where.rfind(source, 0) == 0) where = where.substr(source.size());
    by_function[function] += count;
    by_line[where + "  " + function] += count;
  }
}

// The disassembly of the functions that ran, each instruction with its count
// per value in front and each function with its sum: where in a function the
// cost lies.
void Annotate(const std::string& objdump, const std::string& file,
              const std::vector<std::pair<std::uint64_t, std::uint64_t>>& counts, double values,
              const std::string& output) {
  const std::map<std::uint64_t, std::uint64_t> at(counts.begin(), counts.end());
  FILE* pipe =
      popen((objdump + " -d -C --no-show-raw-insn " + Quote(file) + " 2>/dev/null").c_str(), "r");
  FILE* out = std::fopen(output.c_str(), "w");
  if (pipe == nullptr || out == nullptr) {
    if (pipe != nullptr) pclose(pipe);
    if (out != nullptr) std::fclose(out);
    return;
  }
  std::string text;
  char piece[1 << 16];
  for (size_t got; (got = std::fread(piece, 1, sizeof piece, pipe)) > 0;) text.append(piece, got);
  pclose(pipe);
  // A function starts at a line "address <name>:"; its instructions are
  // "  address:\t...". The functions that ran, the costliest first.
  struct Function {
    std::uint64_t sum = 0;
    std::string text;
  };
  std::vector<Function> functions;
  for (const std::string& line : Split(text, '\n')) {
    char* end = nullptr;
    const std::uint64_t address = std::strtoull(line.c_str(), &end, 16);
    if (end != line.c_str() && *end == ' ' && !line.empty() && line.back() == ':') {
      functions.push_back({0, line + "\n"});
    } else if (end != line.c_str() && *end == ':' && !functions.empty()) {
      const auto found = at.find(address);
      const std::uint64_t count = found == at.end() ? 0 : found->second;
      functions.back().sum += count;
      char prefix[32] = "";
      if (count != 0) {
        std::snprintf(prefix, sizeof prefix, "%9.2f", static_cast<double>(count) / values);
      }
      functions.back().text +=
          std::string(prefix) + std::string(9 - std::strlen(prefix), ' ') + "  " + line + "\n";
    }
  }
  std::stable_sort(functions.begin(), functions.end(),
                   [](const Function& a, const Function& b) { return a.sum > b.sum; });
  for (const Function& function : functions) {
    if (function.sum == 0) break;
    std::fprintf(out, "%9.2f  %s\n", static_cast<double>(function.sum) / values,
                 function.text.c_str());
  }
  std::fclose(out);
}

std::vector<std::pair<std::string, std::uint64_t>> Largest(
    const std::map<std::string, std::uint64_t>& counts) {
  std::vector<std::pair<std::string, std::uint64_t>> sorted(counts.begin(), counts.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  return sorted;
}

void PrintTop(const char* heading, const std::map<std::string, std::uint64_t>& counts, double total,
              double values, size_t top) {
  std::printf("  %9s %6s  %s\n", "per value", "share", heading);
  const auto largest = Largest(counts);
  for (size_t i = 0; i < std::min(top, largest.size()); ++i) {
    std::string name = largest[i].first;
    if (name.size() > 110) name = name.substr(0, 107) + "...";
    const double count = static_cast<double>(largest[i].second);
    std::printf("  %9.1f %5.1f%%  %s\n", count / values, 100 * count / total, name.c_str());
  }
}

void PrintBreakdown(const Target& target, size_t k, const Counts& counts, double values, size_t top,
                    bool inlined) {
  const Breakdown breakdown = Attribute(counts, target.arch->Tool("nm"), target.Program(k));
  const double total = static_cast<double>(counts.total);
  std::printf("\n%s, %s: %.1f instructions per value\n  by file:", target.arch->name, kPrograms[k],
              total / values);
  for (const auto& [file, count] : Largest(breakdown.by_file)) {
    std::printf(" %s %.1f", file.c_str(), static_cast<double>(count) / values);
  }
  std::printf("\n");
  PrintTop("function (symbol table)", breakdown.by_function, total, values, top);
  const std::string annotated = target.File(k, "annotated");
  Annotate(target.arch->Tool("objdump"), target.Program(k), breakdown.own, values, annotated);
  std::printf("  (disassembly with the counts per value: %s)\n", annotated.c_str());
  if (!inlined || k != 0) return;
  if (!SameCode(target.Program(k), target.DebugProgram())) {
    std::printf("  (%s: not the same code as the release build, no inlined view)\n",
                target.DebugProgram().c_str());
    return;
  }
  std::map<std::string, std::uint64_t> by_function;
  std::map<std::string, std::uint64_t> by_line;
  Inlined(target.arch->Tool("addr2line"), target.DebugProgram(), breakdown.own, by_function,
          by_line);
  PrintTop("function, inlined ones apart (the program's own code)", by_function, total, values,
           top);
  PrintTop("source line, innermost function", by_line, total, values, top);
}

std::uint64_t CallgrindTotal(const std::string& path) {
  const std::string text = ReadWhole(path);
  for (const char* key : {"\nsummary:", "\ntotals:"}) {
    const size_t at = text.find(key);
    if (at != std::string::npos)
      return std::strtoull(text.c_str() + at + std::strlen(key), nullptr, 10);
  }
  return 0;
}

bool Selected(const std::string& list, const char* name) {
  if (list == "all") return true;
  const std::vector<std::string> names = Split(list, ',');
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

int main(int argc, char** argv) {
  long values = 200000;
  std::string archs = "all";
  std::string functions;
  bool inlined = false;
  size_t top = 15;
  std::string build = std::string(REPAIR_SOURCE_DIR) + "/build/count";
  long jobs = sysconf(_SC_NPROCESSORS_ONLN);
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (has_value && std::strcmp(argv[i], "--values") == 0) {
      values = std::atol(argv[++i]);
    } else if (has_value && std::strcmp(argv[i], "--arch") == 0) {
      archs = argv[++i];
    } else if (has_value && std::strcmp(argv[i], "--functions") == 0) {
      functions = argv[++i];
    } else if (std::strcmp(argv[i], "--inlined") == 0) {
      inlined = true;
    } else if (has_value && std::strcmp(argv[i], "--top") == 0) {
      top = static_cast<size_t>(std::atol(argv[++i]));
    } else if (has_value && std::strcmp(argv[i], "--build") == 0) {
      build = argv[++i];
    } else if (has_value && std::strcmp(argv[i], "--jobs") == 0) {
      jobs = std::max(1L, std::atol(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: %s [--values N] [--arch A,B,...] [--functions A,B,...|all] [--inlined] "
                   "[--top K] [--build DIR] [--jobs J]\n",
                   argv[0]);
      return 2;
    }
  }
  if (values <= 0) {
    std::fprintf(stderr, "--values must be positive\n");
    return 2;
  }
  const double start = Now();
  std::vector<Target> targets;
  for (const Arch& arch : kArchs) {
    if (Selected(archs, arch.name)) targets.push_back({&arch, build + "/" + arch.name});
  }
  if (targets.empty()) {
    std::fprintf(stderr, "--arch: none of amd64 i386 arm64 armhf s390x riscv64 ppc64el\n");
    return 2;
  }
  const std::string plugin = Beside(argv[0], "libcount_plugin.so");
  if (!FileExists(plugin)) {
    std::fprintf(stderr, "no %s: build the count_plugin target\n", plugin.c_str());
    return 1;
  }

  for (const Target& target : targets) {
    std::fflush(stdout);
    if (std::system(("mkdir -p " + Quote(target.dir)).c_str()) != 0 ||
        !Build(target, REPAIR_SOURCE_DIR,
               inlined && !functions.empty() && Selected(functions, target.arch->name))) {
      return 1;
    }
  }
  const double built = Now();

  const std::string input = build + "/input.txt";
  if (std::system((Quote(Beside(argv[0], "e2e_make_input")) + " " + std::to_string(values) + " > " +
                   Quote(input))
                      .c_str()) != 0) {
    return 1;
  }

  // Every count at once; callgrind on x86-64 beside them. Standard output goes
  // to a regular file: on a character device the program pushes at every write
  // statement, which is not the case measured.
  std::vector<Job> runs;
  const bool callgrind = targets[0].arch == &kArchs[0] && OnPath("valgrind");
  for (const Target& target : targets) {
    for (size_t k = 0; k < 2; ++k) {
      Job job;
      job.argv = {target.arch->qemu};
      if (*target.arch->triple != '\0') {
        job.argv.insert(job.argv.end(), {"-L", std::string("/usr/") + target.arch->triple});
      }
      job.argv.insert(job.argv.end(),
                      {"-plugin", plugin + ",out=" + target.File(k, "counts"), target.Program(k)});
      job.input = input;
      job.output = target.File(k, "out");
      job.log = target.File(k, "log");
      runs.push_back(job);
      if (callgrind && &target == &targets[0]) {
        Job valgrind;
        valgrind.argv = {"valgrind", "--tool=callgrind",
                         "--callgrind-out-file=" + target.File(k, "callgrind"), target.Program(k)};
        valgrind.input = input;
        valgrind.output = target.File(k, "callgrind-out");
        valgrind.log = target.File(k, "callgrind-log");
        runs.push_back(valgrind);
      }
    }
  }
  if (!RunJobs(runs, jobs)) return 1;
  const double counted = Now();

  const auto per_value = [&](std::uint64_t count) {
    return static_cast<double>(count) / static_cast<double>(values);
  };
  std::printf(
      "guest instructions per value under qemu-user (count_plugin), %ld values, standard "
      "output to a file\n",
      values);
  std::printf("  %-8s %10s %10s %6s   %s\n", "", "repair", "reference", "ratio",
              callgrind ? "callgrind: repair  reference  ratio" : "");
  const std::string amd64_output =
      targets[0].arch == &kArchs[0] ? ReadWhole(targets[0].File(0, "out")) : std::string();
  std::vector<std::vector<Counts>> all_counts;
  for (const Target& target : targets) {
    all_counts.push_back(
        {ReadCounts(target.File(0, "counts")), ReadCounts(target.File(1, "counts"))});
    const double repair = per_value(all_counts.back()[0].total);
    const double reference = per_value(all_counts.back()[1].total);
    std::printf("  %-8s %10.1f %10.1f %6.2f", target.arch->name, repair, reference,
                repair / reference);
    if (callgrind && &target == &targets[0]) {
      const double cg_repair = per_value(CallgrindTotal(target.File(0, "callgrind")));
      const double cg_reference = per_value(CallgrindTotal(target.File(1, "callgrind")));
      std::printf("   %17.1f %10.1f %6.2f", cg_repair, cg_reference, cg_repair / cg_reference);
    }
    // The same bytes as on x86-64, or the count is not of the same work.
    if (!amd64_output.empty() && ReadWhole(target.File(0, "out")) != amd64_output) {
      std::printf("   output differs from amd64's: see %s", target.File(0, "out").c_str());
    }
    std::printf("\n");
  }

  for (size_t t = 0; t < targets.size(); ++t) {
    if (functions.empty() || !Selected(functions, targets[t].arch->name)) continue;
    for (size_t k = 0; k < 2; ++k) {
      PrintBreakdown(targets[t], k, all_counts[t][k], static_cast<double>(values), top, inlined);
    }
  }
  std::printf("\nbuilt in %.0f s, counted in %.0f s, %.0f s in all (%ld at once)\n", built - start,
              counted - built, Now() - start, jobs);
  return 0;
}
