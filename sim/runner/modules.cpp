#include "sim/runner/modules.h"

#include <dlfcn.h>

namespace sim::runner {

namespace {

// The entry point of module `name` of this build, which holds `what`;
// null, with `problem` saying why. A module stays loaded to the end of the
// process.
template <typename Entry>
Entry *entry_of(const char *name, const char *what, const char *entry, std::string &problem) {
  const std::string path = std::string(KX_MODULE_DIR) + "/" + name;
  void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char *why = dlerror();
    problem = std::string("cannot load ") + what + ": " + (why ? why : path.c_str());
    return nullptr;
  }
  void *found = dlsym(module, entry);
  if (!found) {
    problem = path + " has no " + entry;
    return nullptr;
  }
  return reinterpret_cast<Entry *>(found);
}

}  // namespace

std::unique_ptr<ArmRun> load_arm_core(Machine &m, const ArmMemory &memory, const std::string &image,
                                      const std::string &rom_image, std::string &problem) {
  auto *make = entry_of<MakeArmRun>("libkx_arm_core.so", "the arm core", kArmRunEntry, problem);
  return make ? make(m, memory, image, rom_image, problem) : nullptr;
}

std::unique_ptr<web::PageServer> load_page_server(web::BoardDescription board, web::EventBuffer &events,
                                                  web::InputQueue &inputs, std::string &problem) {
  auto *make =
      entry_of<web::MakePageServer>("libkx_page_server.so", "the page's server", web::kPageServerEntry, problem);
  return make ? make(std::move(board), events, inputs) : nullptr;
}

}  // namespace sim::runner
