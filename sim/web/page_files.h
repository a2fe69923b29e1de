// The page's files, built into the program from sim/web/page: the server
// serves these and nothing else from its disk or elsewhere.
#pragma once

#include <span>
#include <string_view>

namespace sim::web {

struct PageFile {
  std::string_view path;  // "/board.js"
  std::string_view type;  // its Content-Type
  std::string_view body;
};

std::span<const PageFile> page_files();

}  // namespace sim::web
