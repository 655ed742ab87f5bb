/*
 * Offers read-only, registry-style keys backed by an INI-like text file. RegistryKey::Open reads
 * and parses the whole file into a Data object, and keys opened below it share that object, so
 * they all see the same state and later edits of the file show up only through a new Open. Paths
 * and value names are lower-cased when stored and again when looked up, which makes lookups ignore
 * ASCII case. A key may exist without a section of its own, when a deeper section implies it.
 */
#include "platform/Registry.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

namespace plat {

namespace {

// isDword decides which field counts: dword when true, text when false.
struct Value {
  bool isDword = false;
  uint32_t dword = 0;
  std::string text;
};

// The file is read in binary mode, so a line with a Windows ending still carries its '\r', which
// is removed here.
std::string Trim(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// Changes ASCII letters alone and ignores the locale, so the bytes of UTF-8 characters pass
// through unharmed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Lower case, '\' separators, no empty components.
std::string NormalisePath(std::string_view path) {
  std::string out;
  std::string part;
  // Ends a component. Skipping empty ones absorbs doubled, leading and trailing separators, so
  // "/Soft//App\" becomes "soft\app". The call after the loop is needed for a last component with
  // no separator behind it.
  auto flush = [&] {
    if (part.empty()) return;
    if (!out.empty()) out += '\\';
    out += Lower(part);
    part.clear();
  };
  for (char c : path) {
    if (c == '\\' || c == '/') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return out;
}

bool ParseDword(std::string_view text, uint32_t* out) {
  constexpr std::string_view kPrefix = "dword:";
  // Requires at least one digit after the prefix, which may be in either case.
  if (text.size() <= kPrefix.size() || Lower(text.substr(0, kPrefix.size())) != kPrefix) return false;
  text.remove_prefix(kPrefix.size());
  // Eight hex digits fill 32 bits exactly, so the shift below can't overflow. "dword:1F" gives 1 *
  // 16 + 15 = 31.
  if (text.size() > 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    v = (v << 4) | d;
  }
  *out = v;
  return true;
}

}  // namespace

struct RegistryKey::Data {
  struct Section {
    std::map<std::string, Value> values;
  };
  // Sorted order matters: KeyExists relies on it to find the sections below a key.
  std::map<std::string, Section> sections;  // by normalised path
  std::vector<std::string> order;           // normalised paths in file order
};

std::string RegistryFilePath() {
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv("LUMETRIX_REGISTRY"); env != nullptr && env[0] != '\0') return env;
  char exe[4096];
  // readlink does not end the text with a null, so the string is built from the returned length.
  // If the link can't be read, the file is looked for in the current directory.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0) return "registry.ini";
  std::string path(exe, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/registry.ini";
}

namespace {

std::shared_ptr<RegistryKey::Data> Load() {
  std::ifstream in(RegistryFilePath(), std::ios::binary);
  if (!in) return nullptr;
  auto data = std::make_shared<RegistryKey::Data>();
  RegistryKey::Data::Section* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[') {
      // Cleared first, so that values after a malformed or empty header are dropped instead of
      // landing in the section before it.
      current = nullptr;
      if (t.back() != ']') continue;
      const std::string key = NormalisePath(std::string_view(t).substr(1, t.size() - 2));
      if (key.empty()) continue;
      // A repeated section continues the earlier one and is listed once in order.
      auto [it, fresh] = data->sections.try_emplace(key);
      if (fresh) data->order.push_back(key);
      current = &it->second;
      continue;
    }
    // Splits at the first '=', so a value may contain more of them, but a name may not.
    const size_t eq = t.find('=');
    if (current == nullptr || eq == std::string::npos) continue;
    std::string name = Lower(Trim(std::string_view(t).substr(0, eq)));
    std::string text = Trim(std::string_view(t).substr(eq + 1));
    if (name.empty()) continue;
    Value v;
    // Text that isn't a valid dword is kept as a string. A quoted "dword:1" begins with a quote,
    // so it is a string as well.
    if (ParseDword(text, &v.dword)) {
      v.isDword = true;
    } else {
      // Removes one pair of outer quotes, which lets a value keep spaces at its ends. The length
      // test stops a lone quote from counting as both.
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
      v.text = std::move(text);
    }
    // When a name is repeated within a section, the last value wins.
    current->values[name] = std::move(v);
  }
  return data;
}

bool KeyExists(const RegistryKey::Data& data, const std::string& path) {
  if (data.sections.count(path) != 0) return true;
  // The added separator keeps "app" from matching "apple". The first section at or after the
  // prefix is enough to check, since sorting puts those below the key right there.
  const std::string prefix = path + '\\';
  auto it = data.sections.lower_bound(prefix);
  return it != data.sections.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

RegistryKey::RegistryKey(std::shared_ptr<const Data> data, std::string path)
    : data_(std::move(data)), path_(std::move(path)) {}

RegistryKey::~RegistryKey() = default;

std::unique_ptr<RegistryKey> RegistryKey::Open(std::string_view path) {
  const std::string key = NormalisePath(path);
  if (key.empty()) return nullptr;
  std::shared_ptr<const Data> data = Load();
  if (data == nullptr || !KeyExists(*data, key)) return nullptr;
  return std::unique_ptr<RegistryKey>(new RegistryKey(std::move(data), key));
}

std::unique_ptr<RegistryKey> RegistryKey::OpenSubKey(std::string_view name) const {
  const std::string sub = NormalisePath(name);
  if (sub.empty()) return nullptr;
  // The name may hold several components; it is searched in the data already loaded, without
  // reading the file.
  const std::string key = path_ + '\\' + sub;
  if (!KeyExists(*data_, key)) return nullptr;
  return std::unique_ptr<RegistryKey>(new RegistryKey(data_, key));
}

bool RegistryKey::EnumSubKey(uint32_t index, size_t maxChars, std::string* name) const {
  const std::string prefix = path_ + '\\';
  std::vector<std::string> seen;
  std::vector<std::string>& names = seen;
  for (const std::string& key : data_->order) {
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    // Cuts deeper paths down to the direct child. If no separator follows, end is npos and the
    // count runs to the end of the key. Under "a", the sections "a\b\c", "a\d" and "a\b" give "b"
    // and "d".
    const size_t end = key.find('\\', prefix.size());
    const std::string child = key.substr(prefix.size(), end - prefix.size());
    bool known = false;
    for (const auto& s : seen) known = known || s == child;
    if (known) continue;
    seen.push_back(child);
  }
  if (index >= names.size()) return false;
  // maxChars counts a terminating null, so "abc" needs 4. A name that is too long gives the same
  // false as an index past the end.
  if (names[index].size() + 1 > maxChars) return false;
  if (name != nullptr) *name = names[index];
  return true;
}

bool RegistryKey::QueryDword(std::string_view value, uint32_t* out) const {
  auto s = data_->sections.find(path_);
  // True for a key that is merely implied by deeper sections: it can be opened but holds no
  // values.
  if (s == data_->sections.end()) return false;
  auto v = s->second.values.find(Lower(value));
  if (v == s->second.values.end() || !v->second.isDword) return false;
  if (out != nullptr) *out = v->second.dword;
  return true;
}

bool RegistryKey::QueryString(std::string_view value, size_t maxBytes, std::string* out) const {
  auto s = data_->sections.find(path_);
  if (s == data_->sections.end()) return false;
  auto v = s->second.values.find(Lower(value));
  if (v == s->second.values.end() || v->second.isDword) return false;
  // The limit counts bytes with the terminating null. A longer value is refused rather than cut,
  // and out is left unchanged.
  if (v->second.text.size() + 1 > maxBytes) return false;
  if (out != nullptr) *out = v->second.text;
  return true;
}

}  // namespace plat
