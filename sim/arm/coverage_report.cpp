/*
 * Joins a run's counts with the executable's DWARF data and writes them as an lcov tracefile.
 * read_debug_info() collects address ranges with their source lines, the functions, and the
 * mapping symbols that ThumbCode needs. lcov_tracefile() then gathers line and branch counts into
 * a FileRecord per source file, and write_file() prints each one. source_rows() offers the line
 * ranges alone, sorted by address.
 */
#include "sim/arm/coverage_report.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "sim/arm/coverage_counts.h"

namespace sim {
namespace {

struct Function {
  int line;
  std::uint32_t entry;
};
struct Dwarfs {
  std::vector<SourceRow> rows;                                       // by address
  std::map<std::string, std::map<std::string, Function>> functions;  // file: name: function
};

// dwarf_attr_integrate also follows a DIE's abstract origin or specification, where the name of an
// out-of-line definition often is. A missing attribute gives an empty string.
std::string attribute_text(Dwarf_Die *die, unsigned name) {
  Dwarf_Attribute a;
  const char *s = dwarf_formstring(dwarf_attr_integrate(die, name, &a));
  return s ? s : "";
}

// Called by libdw for each function of a unit; any result but DWARF_CB_OK would end the
// enumeration early, so skipped functions return it too. The linkage name comes first because it
// keeps C++ overloads apart, and emplace keeps the first of equal names in a file.
int add_function(Dwarf_Die *die, void *arg) {
  auto &[code, out] = *static_cast<std::pair<const ThumbCode *, Dwarfs *> *>(arg);
  Dwarf_Addr lo;
  if (dwarf_lowpc(die, &lo) != 0 || !code->kept(static_cast<std::uint32_t>(lo))) return DWARF_CB_OK;
  std::string name = attribute_text(die, DW_AT_linkage_name);
  if (name.empty()) name = attribute_text(die, DW_AT_name);
  const char *file = dwarf_decl_file(die);
  int line = 0;
  if (name.empty() || !file || dwarf_decl_line(die, &line) != 0) return DWARF_CB_OK;
  // Bit 0 is cleared so that the entry matches the even addresses that key the instruction counts.
  out->functions[file].emplace(name, Function{line, static_cast<std::uint32_t>(lo) & ~1u});
  return DWARF_CB_OK;
}

void read_cu(Dwarf_Die *cu, const ThumbCode &code, Dwarfs &out) {
  Dwarf_Lines *lines;
  std::size_t n;
  if (dwarf_getsrclines(cu, &lines, &n) == 0) {
    // A row reaches to the address of the next one, so the last row only serves as an end. Writing
    // i + 1 < n also keeps an empty table from wrapping.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      Dwarf_Line *l = dwarf_onesrcline(lines, i), *next = dwarf_onesrcline(lines, i + 1);
      Dwarf_Addr lo, hi;
      int line;
      bool end;
      const char *file = dwarf_linesrc(l, nullptr, nullptr);
      if (dwarf_lineendsequence(l, &end) != 0 || end || dwarf_lineno(l, &line) != 0 || line == 0 || !file ||
          dwarf_lineaddr(l, &lo) != 0 || dwarf_lineaddr(next, &hi) != 0 || hi <= lo ||
          !code.kept(static_cast<std::uint32_t>(lo)))
        continue;
      out.rows.push_back({static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi), file, line});
    }
  }
  std::pair<const ThumbCode *, Dwarfs *> arg{&code, &out};
  dwarf_getfuncs(cu, add_function, &arg, 0);
}

struct FileRecord {
  std::map<int, std::uint64_t> lines;
  std::map<int, std::vector<std::pair<bool, BranchCount>>> branches;  // line: (ran, counts) each
};

// A function's count is that of its entry instruction. hit is reused for functions, branches and
// lines, so it must be reset between them.
void write_file(std::string &out, const std::string &path, const FileRecord &r,
                const std::map<std::string, Function> &functions, const std::map<std::uint32_t, std::uint64_t> &insts) {
  auto count_at = [&](std::uint32_t a) {
    const auto it = insts.find(a);
    return it == insts.end() ? 0 : it->second;
  };
  out += "TN:\nSF:" + path + "\n";
  unsigned hit = 0;
  for (const auto &[name, f] : functions) out += "FN:" + std::to_string(f.line) + "," + name + "\n";
  for (const auto &[name, f] : functions) {
    const std::uint64_t c = count_at(f.entry);
    hit += c > 0;
    out += "FNDA:" + std::to_string(c) + "," + name + "\n";
  }
  out += "FNF:" + std::to_string(functions.size()) + "\nFNH:" + std::to_string(hit) + "\n";
  unsigned found = 0;
  hit = 0;
  for (const auto &[line, list] : r.branches)
    for (std::size_t b = 0; b < list.size(); ++b) {
      const auto &[ran, c] = list[b];
      const std::string head = "BRDA:" + std::to_string(line) + "," + std::to_string(b) + ",";
      // A dash says the branch was never reached, while 0 says it was reached but never went this
      // way. The position in the line's list serves as the block number.
      out += head + "0," + (ran ? std::to_string(c.taken) : "-") + "\n";
      out += head + "1," + (ran ? std::to_string(c.not_taken) : "-") + "\n";
      found += 2;
      hit += (c.taken > 0) + (c.not_taken > 0);
    }
  out += "BRF:" + std::to_string(found) + "\nBRH:" + std::to_string(hit) + "\n";
  hit = 0;
  for (const auto &[line, c] : r.lines) {
    hit += c > 0;
    out += "DA:" + std::to_string(line) + "," + std::to_string(c) + "\n";
  }
  out += "LF:" + std::to_string(r.lines.size()) + "\nLH:" + std::to_string(hit) + "\nend_of_record\n";
}

// The image's line table and functions, and where its literal pools are.
bool read_debug_info(const std::string &elf_path, ThumbCode &code, Dwarfs &dw, std::string &error) {
  const int fd = open(elf_path.c_str(), O_RDONLY | O_CLOEXEC);
  Dwarf *dwarf = fd < 0 ? nullptr : dwarf_begin(fd, DWARF_C_READ);
  if (!dwarf) {
    error = "cannot read the debugging information of '" + elf_path +
            "': " + (fd < 0 ? std::strerror(errno) : dwarf_errmsg(-1));
    if (fd >= 0) close(fd);
    return false;
  }
  // The Elf handle belongs to the Dwarf one, so it is used before dwarf_end() and not ended
  // separately.
  code.read_mapping_symbols(dwarf_getelf(dwarf));
  Dwarf_Off off = 0, next;
  std::size_t header;
  while (dwarf_nextcu(dwarf, off, &next, &header, nullptr, nullptr, nullptr) == 0) {
    Dwarf_Die cu;
    if (dwarf_offdie(dwarf, off + header, &cu)) read_cu(&cu, code, dw);
    off = next;
  }
  dwarf_end(dwarf);
  close(fd);
  return true;
}

}  // namespace

// Rows arrive unit by unit, so they need sorting here. If the file cannot be read, error is set
// and the list is empty.
std::vector<SourceRow> source_rows(const std::string &elf_path, const ElfImage &image, std::string &error) {
  ThumbCode code(image);
  Dwarfs dw;
  read_debug_info(elf_path, code, dw, error);
  std::sort(dw.rows.begin(), dw.rows.end(), [](const SourceRow &a, const SourceRow &b) { return a.lo < b.lo; });
  return dw.rows;
}

std::string lcov_tracefile(const std::string &elf_path, const ElfImage &image, const BlockCounts &counts,
                           std::string &error) {
  ThumbCode code(image);
  Dwarfs dw;
  if (!read_debug_info(elf_path, code, dw, error)) return {};

  auto insts = instruction_counts(code, counts);
  const auto outcomes = branch_counts(code, counts);
  // Needs the counts as the blocks gave them, so it must run before the next call replaces those
  // of the IT instructions.
  const auto groups = it_group_counts(counts, insts);
  count_it_instructions(it_instructions(code), groups, insts);
  std::map<std::string, FileRecord> files;
  std::set<std::uint32_t> seen;  // instructions already given to a row (rows of two CUs may overlap)
  for (const SourceRow &row : dw.rows) {
    std::uint64_t c = 0;
    for (auto it = insts.lower_bound(row.lo); it != insts.end() && it->first < row.hi; ++it)
      c = std::max(c, it->second);
    FileRecord &f = files[row.file];
    auto [line, fresh] = f.lines.emplace(row.line, c);
    if (!fresh) line->second = std::max(line->second, c);
    // Walks the code itself, not the counts, so branches that were never reached are reported too.
    // It stops at a literal pool, whose words could look like branches.
    for (std::uint32_t a = row.lo; a < row.hi && !code.data(a); a += code.length(a)) {
      const auto group = groups.find(a);
      if ((!code.branch_target(a) && group == groups.end()) || !seen.insert(a).second) continue;
      const auto o = outcomes.find(a);
      const BranchCount c = group != groups.end() ? group->second : o == outcomes.end() ? BranchCount{} : o->second;
      // Tests that the entry exists, not its value: an IT group that was reached but always
      // skipped has an entry of 0 and must print numbers, not dashes.
      f.branches[row.line].push_back({insts.count(a) > 0, c});
    }
  }
  // Creates an empty record for a file that has functions but no rows, so that its functions are
  // still written.
  for (const auto &[file, fs] : dw.functions) files[file];
  std::string out;
  static const std::map<std::string, Function> kNone;
  for (const auto &[path, record] : files) {
    // A library built elsewhere names its sources relative to a build
    // folder of its own, which is not here: only the image's own sources.
    if (path.empty() || path[0] != '/') continue;
    const auto f = dw.functions.find(path);
    write_file(out, path, record, f == dw.functions.end() ? kNone : f->second, insts);
  }
  return out;
}

}  // namespace sim
