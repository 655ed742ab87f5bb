#pragma once
// Loadable modules (shared objects with extern "C" exports).

#include <string>
#include <string_view>

namespace plat {

using ModuleHandle = void*;

// Loads a module. Loading runs the module's code, so only an absolute path to an existing regular
// file is accepted (no search path, no directory); null otherwise or when loading fails.
ModuleHandle ModuleLoad(std::string_view path);
void* ModuleSymbol(ModuleHandle module, const char* name);
bool ModuleUnload(ModuleHandle module);
// True when `address` lies in the code or data of `module`.
bool ModuleContains(ModuleHandle module, const void* address);
// The file of the loaded module whose code or data holds `address`; empty when none does.
std::string ModuleFileOf(const void* address);

}  // namespace plat
