/*
 * Recognises saved settings files by name; testing the length first keeps substr(32) from throwing
 * on short names.
 */
#include "plugin/SettingsFiles.h"

#include <algorithm>

namespace MyApp {

bool IsSettingsFileName(std::string_view name) {
  if (name.size() != 36 || name.substr(32) != ".ini") return false;
  return std::all_of(name.begin(), name.begin() + 32,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

}  // namespace MyApp
