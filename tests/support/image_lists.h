// The target tree's lists of the images it built: every image
// (images.txt, a name a line) and the images for people (examples.txt,
// name first, then a tab and the rest of the line).
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace kxtest {

// The first tab-separated field of each non-empty line of a list.
inline std::vector<std::string> image_list(const std::string &file) {
  std::vector<std::string> names;
  std::ifstream in(std::string(KX_TARGET_BUILD_DIR) + "/" + file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line.substr(0, line.find('\t')));
  return names;
}

inline std::vector<std::string> target_images() { return image_list("images.txt"); }
inline std::vector<std::string> example_images() { return image_list("examples.txt"); }

}  // namespace kxtest
