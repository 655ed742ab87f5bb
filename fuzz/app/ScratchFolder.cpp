/*
 * Replaces the named scratch file with the given bytes; the path comes back even when opening it
 * fails.
 */
#include "fuzz/app/ScratchFolder.h"

#include <cstdio>

namespace fuzzapp {

std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + "/" + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace fuzzapp
