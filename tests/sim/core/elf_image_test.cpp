// The ELF reader on a built image and on files that are not one: cut
// short, of another machine, with header fields that point past the end.
// Every read stays inside the file (the sanitizers watch), and a file the
// core cannot load says why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/core/elf_image.h"

namespace {

using sim::ElfImage;

const std::string kImage = std::string(KX_TARGET_BUILD_DIR) + "/blinkrepeat.elf";

std::vector<char> bytes_of(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// A file of this test process's own, with the given bytes.
std::string written(const std::vector<char> &bytes, const std::string &name) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kx-elf-" + std::to_string(getpid()) + "-" + name)).string();
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(ElfImage, SegmentsSectionsAndSymbolsOfABuiltImageAgree) {
  const ElfImage elf(kImage);
  ASSERT_TRUE(elf.ok()) << elf.problem() << "; run ./kx build first";
  ASSERT_FALSE(elf.segments().empty());
  // The first segment is the flash from 0: the vector table, as the section says.
  const auto &flash = elf.segments().front();
  EXPECT_EQ(flash.addr, 0u);
  ASSERT_GE(flash.bytes.size(), 8u);
  const auto reset = elf.word_at(4);
  ASSERT_TRUE(reset);
  EXPECT_EQ(*reset, static_cast<std::uint32_t>(flash.bytes[4] | flash.bytes[5] << 8 | flash.bytes[6] << 16 |
                                               flash.bytes[7] << 24));
  const auto entry = elf.find_symbol("ResetISR");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->function);
  EXPECT_EQ(*reset, entry->addr | 1);
  EXPECT_EQ(elf.symbol("ResetISR"), entry->addr);
  EXPECT_EQ(elf.function_at(entry->addr & ~1u), "ResetISR");
  const auto *table = elf.section(".isr_vector");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(elf.contents(*table).size(), table->size);
  EXPECT_EQ(elf.symbol("no_such_symbol"), 0u);
  EXPECT_FALSE(elf.find_symbol("no_such_symbol"));
  EXPECT_FALSE(elf.word_at(0x10000000));
}

TEST(ElfImage, AFileCutShortIsRefusedOrReadOnlyAsFarAsItGoes) {
  const auto whole = bytes_of(kImage);
  const ElfImage full(kImage);
  ASSERT_TRUE(full.ok()) << "run ./kx build first";
  const auto *symbols = full.section(".symtab");
  ASSERT_NE(symbols, nullptr);
  struct Cut {
    std::size_t at;
    const char *problem;  // "" when the part left still loads
  };
  const Cut cuts[] = {
      {0, "is not a 32-bit little-endian ARM executable"},
      {51, "is not a 32-bit little-endian ARM executable"},
      {52, "has no loadable segment"},  // the program headers are gone
      {1000, "a segment lies outside the file"},
      {symbols->offset + symbols->size / 2, ""},  // half the symbols, no section headers
      {whole.size() - 1, ""},
  };
  for (const Cut &cut : cuts) {
    SCOPED_TRACE(cut.at);
    const std::string path = written({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.at)}, "cut");
    const ElfImage elf(path);
    std::filesystem::remove(path);
    EXPECT_EQ(elf.ok(), *cut.problem == 0) << elf.problem();
    EXPECT_NE(elf.problem().find(cut.problem), std::string::npos) << elf.problem();
    if (!elf.ok()) continue;
    ASSERT_EQ(elf.segments().size(), full.segments().size());
    for (std::size_t k = 0; k < elf.segments().size(); ++k)
      EXPECT_EQ(elf.segments()[k].bytes, full.segments()[k].bytes);
    for (const auto &sec : elf.sections()) EXPECT_LE(elf.contents(sec).size(), sec.size);
  }
}

TEST(ElfImage, HeaderFieldsPastTheEndReadAsNothing) {
  auto bytes = bytes_of(kImage);
  ASSERT_GT(bytes.size(), 52u) << "run ./kx build first";
  // The section headers and their names far past the end of the file.
  for (int i = 0; i < 4; ++i) bytes[0x20 + i] = static_cast<char>(0xF0);
  bytes[0x32] = static_cast<char>(0xFF);
  const std::string path = written(bytes, "far");
  const ElfImage elf(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(elf.ok()) << elf.problem();  // the segments are all the core loads
  EXPECT_FALSE(elf.segments().empty());
  EXPECT_EQ(elf.symbol("ResetISR"), 0u);
  EXPECT_EQ(elf.section(".text"), nullptr);
}

TEST(ElfImage, AnExecutableOfAnotherMachineIsRefused) {
  const ElfImage host("/proc/self/exe");
  EXPECT_FALSE(host.ok());
  EXPECT_NE(host.problem().find("is not a 32-bit little-endian ARM executable"), std::string::npos) << host.problem();
  const ElfImage none("");
  EXPECT_FALSE(none.ok());
  EXPECT_NE(none.problem().find("cannot read"), std::string::npos);
}

}  // namespace
