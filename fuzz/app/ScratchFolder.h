#pragma once
// A folder of this fuzzing process's own under the temporary folder ($TMPDIR, else /tmp), for the readers that
// take a path: each input is written there and read back. Several targets (and several jobs of one)
// run side by side, each in its own folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzzapp {

inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");  // a memory file system makes the database target faster
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumetrix-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

// Writes the bytes to `name` inside the scratch folder and answers its path.
std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size);

}  // namespace fuzzapp
