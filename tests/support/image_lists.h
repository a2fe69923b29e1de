// The target tree's lists of the images it built: every image
// (images.txt: name, board, kernel configuration and kernel, tab-separated)
// and the images for people (examples.txt: name, board, description).
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace kxtest {

// The tab-separated fields of each non-empty line of a list.
inline std::vector<std::vector<std::string>> image_rows(const std::string &file) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(std::string(KX_TARGET_BUILD_DIR) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::vector<std::string> &fields = rows.emplace_back();
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
  }
  return rows;
}

// The first field of each line of a list.
inline std::vector<std::string> image_list(const std::string &file) {
  std::vector<std::string> names;
  for (const auto &fields : image_rows(file)) names.push_back(fields[0]);
  return names;
}

inline std::vector<std::string> target_images() { return image_list("images.txt"); }
inline std::vector<std::string> example_images() { return image_list("examples.txt"); }

}  // namespace kxtest
