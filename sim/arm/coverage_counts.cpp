/*
 * Turns the edges and watched instructions of BlockCounts into counts per instruction, conditional
 * branch and IT group. ThumbCode supplies the halfwords and, once read_mapping_symbols() has run,
 * tells code from literal pools. The block counts are spread over instructions first;
 * it_group_counts() then compares them with how often each watched group ran, and
 * count_it_instructions() writes the groups' outcomes back. That order matters, because the last
 * step overwrites the counts that the group step needs.
 */
#include "sim/arm/coverage_counts.h"

#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "sim/arm/thumb_branch.h"

namespace sim {

// The segments' bytes are copied, but kept() still asks the image, which must outlive this object.
ThumbCode::ThumbCode(const ElfImage &image) : image_(image) {
  for (const ElfImage::Segment &s : image.segments()) sections_.emplace_back(s.addr, s.bytes);
}

std::optional<std::uint16_t> ThumbCode::half(std::uint32_t a) const {
  for (const auto &[start, bytes] : sections_)
    if (a >= start && a - start + 2 <= bytes.size())
      return static_cast<std::uint16_t>(bytes[a - start] | bytes[a - start + 1] << 8);
  return std::nullopt;
}

// An address outside the segments reads as 0, a 16-bit encoding, so a walk that steps by this
// length still moves on.
unsigned ThumbCode::length(std::uint32_t a) const { return thumb_wide(half(a).value_or(0)) ? 4 : 2; }

std::optional<std::uint32_t> ThumbCode::branch_target(std::uint32_t a) const {
  const auto h1 = half(a), h2 = half(a + 2);
  return h1 ? conditional_target(a, *h1, h2.value_or(0)) : std::nullopt;
}

// The nearest mapping symbol at or below the address decides: with $t at 0x100 and $d at 0x120,
// 0x11E is code and 0x124 is data. Before the first symbol it counts as code.
bool ThumbCode::data(std::uint32_t a) const {
  auto it = mapping_.upper_bound(a);
  return it != mapping_.begin() && std::prev(it)->second;
}

// Accepts $d and $t, alone or with a suffix after a dot. Without this call code_ranges() is empty
// and data() is false everywhere.
void ThumbCode::read_mapping_symbols(Elf *elf) {
  for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn));) {
    GElf_Shdr sh;
    if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB) continue;
    Elf_Data *d = elf_getdata(scn, nullptr);
    for (std::size_t i = 0; d && sh.sh_entsize && i < sh.sh_size / sh.sh_entsize; ++i) {
      GElf_Sym sym;
      if (!gelf_getsym(d, static_cast<int>(i), &sym)) continue;
      const char *name = elf_strptr(elf, sh.sh_link, sym.st_name);
      if (name && name[0] == '$' && (name[1] == 'd' || name[1] == 't') && (!name[2] || name[2] == '.'))
        mapping_[static_cast<std::uint32_t>(sym.st_value)] = name[1] == 'd';
    }
  }
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> ThumbCode::code_ranges() const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (auto it = mapping_.begin(); it != mapping_.end(); ++it) {
    if (it->second) continue;
    for (const auto &[start, bytes] : sections_) {
      const std::uint32_t end = start + static_cast<std::uint32_t>(bytes.size());
      if (it->first < start || it->first >= end) continue;
      const auto next = std::next(it);
      out.emplace_back(it->first, next == mapping_.end() ? end : std::min(end, next->first));
    }
  }
  return out;
}

// For 0xBF06 (ITTE EQ) the low condition bit is 0 and mask bits 3 and 2 are 0 and 1, so the second
// instruction is a "then" and the third an "else". The inner loop leaves the address on the last
// conditional instruction, and the outer step moves past it.
std::vector<ItInstruction> it_instructions(const ThumbCode &code, std::uint32_t from, std::uint32_t to) {
  std::vector<ItInstruction> out;
  for (std::uint32_t a = from; a < to; a += code.length(a)) {
    const std::uint16_t it = code.half(a).value_or(0);
    const unsigned n = it_length(it);
    if (n == 0) continue;
    bool starts = true;
    std::uint32_t first = 0;
    bool first_else = false;
    for (unsigned i = 0; i < n; ++i) {
      a += code.length(a);
      // The first runs on the IT's condition; each other on it (then) or
      // its inverse (else), as its bit of the mask says.
      const bool is_else = i > 0 && ((it >> (4 - i)) & 1) != ((it >> 4) & 1);
      if (starts) first = a, first_else = is_else;
      out.push_back({a, first, is_else != first_else});
      // New flags can change how the condition comes out, so the next instruction may no longer
      // share this one's outcome and starts a group.
      starts = may_set_flags_in_it(code.half(a).value_or(0), code.half(a + 2).value_or(0));
    }
  }
  return out;
}

std::vector<ItInstruction> it_instructions(const ThumbCode &code) {
  std::vector<ItInstruction> out;
  for (const auto &[from, to] : code.code_ranges()) {
    const auto some = it_instructions(code, from, to);
    out.insert(out.end(), some.begin(), some.end());
  }
  return out;
}

std::vector<std::uint32_t> it_groups(const std::vector<ItInstruction> &insts) {
  std::vector<std::uint32_t> out;
  for (const ItInstruction &i : insts)
    if (i.addr == i.first) out.push_back(i.addr);
  return out;
}

// counts.executed() holds only addresses given to watch(), so it_group_counts() sees just the
// groups watched. If libelf cannot open the file there are no mapping symbols, hence no code
// ranges and no groups.
std::vector<std::uint32_t> it_groups(const std::string &elf_path, const ElfImage &image) {
  ThumbCode code(image);
  elf_version(EV_CURRENT);
  const int fd = open(elf_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  if (Elf *elf = elf_begin(fd, ELF_C_READ, nullptr)) {
    code.read_mapping_symbols(elf);
    elf_end(elf);
  }
  close(fd);
  return it_groups(it_instructions(code));
}

// Edges into the same block add up: entered 3 times from one block and 2 from another, each of its
// instructions counts 5. Instructions that never ran have no entry.
std::map<std::uint32_t, std::uint64_t> instruction_counts(const ThumbCode &code, const BlockCounts &counts) {
  std::map<std::uint32_t, std::uint64_t> out;
  for (const auto &[edge, e] : counts.edges()) {
    const auto start = static_cast<std::uint32_t>(edge);
    const std::uint32_t end = start + std::max<std::uint32_t>(e.size, 2);
    for (std::uint32_t a = start; a < end; a += code.length(a)) out[a] += e.runs;
  }
  return out;
}

// Finds the last instruction of the block an edge leaves and compares where the edge goes with the
// two ways out. For a 16-bit branch at 0x104 to 0x100, an edge to 0x100 is taken and one to 0x106
// is not; an edge elsewhere counts as neither.
std::map<std::uint32_t, BranchCount> branch_counts(const ThumbCode &code, const BlockCounts &counts) {
  std::map<std::uint32_t, std::uint32_t> size;  // by block start
  for (const auto &[edge, e] : counts.edges()) size[static_cast<std::uint32_t>(edge)] = e.size;
  std::map<std::uint32_t, BranchCount> out;
  for (const auto &[edge, e] : counts.edges()) {
    const auto from = static_cast<std::uint32_t>(edge >> 32), to = static_cast<std::uint32_t>(edge);
    const auto s = size.find(from);
    if (from == 0 || s == size.end()) continue;
    std::uint32_t last = from;
    for (std::uint32_t a = from; a < from + s->second; a += code.length(a)) last = a;
    const auto target = code.branch_target(last);
    if (!target) continue;
    if (to == *target)
      out[last].taken += e.runs;
    else if (to == last + code.length(last))
      out[last].not_taken += e.runs;
  }
  return out;
}

std::map<std::uint32_t, BranchCount> it_group_counts(const BlockCounts &counts,
                                                     const std::map<std::uint32_t, std::uint64_t> &insts) {
  std::map<std::uint32_t, BranchCount> out;
  for (const auto &[addr, ran] : counts.executed()) {
    const auto reached = insts.find(addr);
    const std::uint64_t r = reached == insts.end() ? 0 : reached->second;
    // A block that ran 10 times with its group running 7 gives {7, 3}. The test keeps the unsigned
    // difference from wrapping.
    out[addr] = {ran, r > ran ? r - ran : 0};
  }
  return out;
}

// With a group at {7, 3}, its instructions get 7 and the inverse ones 3. Only existing entries
// change, so a missing entry still means the instruction was never reached.
void count_it_instructions(const std::vector<ItInstruction> &its, const std::map<std::uint32_t, BranchCount> &groups,
                           std::map<std::uint32_t, std::uint64_t> &insts) {
  for (const ItInstruction &i : its) {
    const auto g = groups.find(i.first);
    const auto n = insts.find(i.addr);
    if (g != groups.end() && n != insts.end()) n->second = i.inverse ? g->second.not_taken : g->second.taken;
  }
}

}  // namespace sim
