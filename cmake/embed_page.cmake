# Writes a C++ source holding the page's files, so that the program serves
# them from itself:
#   cmake -DOUT=<file.cpp> -DFILES="<a.html|b.js>" -P cmake/embed_page.cmake
# Each file is served at "/" plus its name, with a type from its extension.
if(NOT OUT OR NOT FILES)
  message(FATAL_ERROR "usage: cmake -DOUT=<file.cpp> -DFILES=<files> -P embed_page.cmake")
endif()

string(REPLACE "|" ";" FILES "${FILES}")
set(arrays "")
set(rows "")
set(n 0)
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  get_filename_component(ext ${file} LAST_EXT)
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".svg")
    set(type "image/svg+xml")
  else()
    message(FATAL_ERROR "embed_page: no type for ${file}")
  endif()
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "constexpr char kFile${n}[] = {${bytes}};\n")
  string(APPEND rows "    {\"/${name}\", \"${type}\", {kFile${n}, ${size}}},\n")
  math(EXPR n "${n} + 1")
endforeach()

file(WRITE ${OUT}.new "// Made by cmake/embed_page.cmake from sim/web/page; not to be edited.
#include \"sim/web/page_files.h\"

namespace sim::web {

namespace {
${arrays}
constexpr PageFile kFiles[] = {
${rows}};
}  // namespace

std::span<const PageFile> page_files() { return kFiles; }

}  // namespace sim::web
")
# Rewritten only when it changes, so that nothing is rebuilt for nothing.
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
