// Files of one test process, in a folder of its own that goes when the
// process ends: the cases of a suite run in parallel, each in a process.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace runnertest {

inline const std::string &scratch_dir() {
  static const struct Dir {
    std::string path;
    Dir() : path((std::filesystem::temp_directory_path() / ("kx-runner-" + std::to_string(getpid()))).string()) {
      std::filesystem::create_directories(path);
    }
    ~Dir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } dir;
  return dir.path;
}

inline std::string scratch(const std::string &name) { return scratch_dir() + "/" + name; }

}  // namespace runnertest
