#include "sim/arm/coverage_counts.h"

#include <gelf.h>

#include <algorithm>
#include <iterator>

#include "sim/arm/thumb_branch.h"

namespace sim {

ThumbCode::ThumbCode(const ElfImage &image) : image_(image) {
  for (const ElfImage::Segment &s : image.segments()) sections_.emplace_back(s.addr, s.bytes);
}

std::optional<std::uint16_t> ThumbCode::half(std::uint32_t a) const {
  for (const auto &[start, bytes] : sections_)
    if (a >= start && a - start + 2 <= bytes.size())
      return static_cast<std::uint16_t>(bytes[a - start] | bytes[a - start + 1] << 8);
  return std::nullopt;
}

unsigned ThumbCode::length(std::uint32_t a) const { return thumb_wide(half(a).value_or(0)) ? 4 : 2; }

std::optional<std::uint32_t> ThumbCode::branch_target(std::uint32_t a) const {
  const auto h1 = half(a), h2 = half(a + 2);
  return h1 ? conditional_target(a, *h1, h2.value_or(0)) : std::nullopt;
}

bool ThumbCode::data(std::uint32_t a) const {
  auto it = mapping_.upper_bound(a);
  return it != mapping_.begin() && std::prev(it)->second;
}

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

std::map<std::uint32_t, std::uint64_t> instruction_counts(const ThumbCode &code, const BlockCounts &counts) {
  std::map<std::uint32_t, std::uint64_t> out;
  for (const auto &[edge, e] : counts.edges()) {
    const auto start = static_cast<std::uint32_t>(edge);
    const std::uint32_t end = start + std::max<std::uint32_t>(e.size, 2);
    for (std::uint32_t a = start; a < end; a += code.length(a)) out[a] += e.runs;
  }
  return out;
}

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

}  // namespace sim
