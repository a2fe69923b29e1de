// The README's tables agree with what they describe: the runner's options
// and the build's list of images for people.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "sim/runner/options.h"
#include "tests/support/image_lists.h"

namespace {

// The cells of each row of the README table whose header is `header`.
std::vector<std::vector<std::string>> readme_table(const std::string &header) {
  std::ifstream readme(KX_README);
  EXPECT_TRUE(readme) << KX_README;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(readme, line) && line != header) {
  }
  std::getline(readme, line);  // |---|---|
  while (std::getline(readme, line) && line.rfind("| ", 0) == 0) {
    std::vector<std::string> &cells = rows.emplace_back();
    // Cells are split at " | "; an escaped bar (\|) stays in its cell.
    for (std::size_t start = 2;;) {
      std::size_t bar = line.find(" | ", start);
      while (bar != std::string::npos && line[bar - 1] == '\\') bar = line.find(" | ", bar + 1);
      cells.push_back(line.substr(start, bar == std::string::npos ? line.size() - start - 2 : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 3;
    }
  }
  EXPECT_FALSE(rows.empty()) << "no table " << header << " in the README";
  return rows;
}

TEST(Readme, OptionTableNamesEveryOptionOfTheRunner) {
  std::set<std::string> documented;
  for (const auto &cells : readme_table("| option | meaning |")) {
    const std::string &cell = cells[0];
    for (auto at = cell.find("`--"); at != std::string::npos; at = cell.find("`--", at + 1)) {
      const auto end = cell.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 3);
      documented.insert(cell.substr(at + 1, end - at - 1));
    }
  }
  std::set<std::string> declared;
  for (const std::string &option : sim::runner::option_names())
    if (option != "--help") declared.insert(option);
  EXPECT_EQ(documented, declared);
}

// Each image for people once, with its board and the build's description.
TEST(Readme, ImageTableIsTheBuildsListOfImages) {
  using Row = std::tuple<std::string, std::string, std::string>;
  std::set<Row> documented, built;
  for (const auto &cells : readme_table("| image | board | what it shows |")) {
    ASSERT_EQ(cells.size(), 3u) << cells[0];
    EXPECT_TRUE(documented.insert({cells[0].substr(1, cells[0].size() - 2), cells[1], cells[2]}).second) << cells[0];
  }
  for (const auto &fields : kxtest::image_rows("examples.txt"))
    if (fields.size() == 3) built.insert({fields[0], fields[1], fields[2]});
  ASSERT_FALSE(built.empty()) << "no examples.txt in the target tree; run ./kx build";
  EXPECT_EQ(documented, built);
}

}  // namespace
