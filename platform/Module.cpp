#include "platform/Module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>

namespace plat {

ModuleHandle ModuleLoad(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return nullptr;
  const std::string p(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return ::dlsym(module, name);
}

bool ModuleUnload(ModuleHandle module) {
  return module != nullptr && ::dlclose(module) == 0;
}

bool ModuleContains(ModuleHandle module, const void* address) {
  if (module == nullptr || address == nullptr) return false;
  Dl_info info;
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  void* owner = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (owner == nullptr) return false;
  const bool same = owner == module;
  ::dlclose(owner);
  return same;
}

std::string ModuleFileOf(const void* address) {
  Dl_info info;
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

}  // namespace plat
