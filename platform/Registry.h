#pragma once
// Stand-in for the machine-wide registry (HKEY_LOCAL_MACHINE), read only: an ini-format file
// whose section names are key paths and whose entries are the key's values.
//
//   [SOFTWARE\Velmora\product\xcdm\plug_in\81001202]
//   MAIN_TYPE=dword:01000000
//   path=/opt/lumetrix/plugins/libexample.so
//
// A value written "dword:" and up to eight hexadecimal digits is a 4-byte integer; any other value
// is a string (a pair of surrounding double quotes is dropped). Key paths and value names compare
// without case; '/' and '\' both separate path components. Lines starting with ';' or '#' are
// comments. A key exists when a section names it or a key below it; its subkeys (lower case) are listed in the
// order in which the file first mentions them.
//
// The file is the environment variable LUMETRIX_REGISTRY when set, else "registry.ini" in the
// program folder.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

// The file the registry is read from.
std::string RegistryFilePath();

class RegistryKey {
 public:
  // Opens a key path; null when the file or the key is missing. The key sees the file as it was
  // when its root was opened.
  static std::unique_ptr<RegistryKey> Open(std::string_view path);
  ~RegistryKey();

  std::unique_ptr<RegistryKey> OpenSubKey(std::string_view name) const;
  // The name of the subkey at `index`; false past the end or when the name does not fit
  // `maxChars` characters including a terminator.
  bool EnumSubKey(uint32_t index, size_t maxChars, std::string* name) const;
  // False when the value is missing or of the other kind.
  bool QueryDword(std::string_view value, uint32_t* out) const;
  // False when missing, of the other kind, or longer than maxBytes - 1 bytes.
  bool QueryString(std::string_view value, size_t maxBytes, std::string* out) const;

  struct Data;

 private:
  RegistryKey(std::shared_ptr<const Data> data, std::string path);
  std::shared_ptr<const Data> data_;
  std::string path_;  // normalised: lower case, '\' separated, no trailing separator
};

}  // namespace plat
