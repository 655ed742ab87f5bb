/*
 * Turns settings text into sections in memory and back into text. Parse fills a map of sections,
 * each with its keys in file order and the lines it could not use; the getters and setters work on
 * that map alone. A changed value reaches the file only when Flush or Close serializes the map.
 * Load has to come before that, since it sets the path and finds out whether the file can be
 * written.
 */
#include "app/framework/IniParser.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "foundation/StringUtils.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace MyApp {
namespace {

constexpr const char* kSpace = " \t\v\f\r\n";

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(kSpace);
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

bool SameKey(const std::string& a, const char* b) {
  return CompareNoCase(std::string_view(a), std::string_view(b)) == 0;
}

}  // namespace

// Reading stops at the first character that is not a digit: "12px" gives 12, "-7" gives -7 and
// "abc" gives 0.
int32_t LeadingInt(const std::string& text) {
  size_t i = text.find_first_not_of(kSpace);
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Stopping here keeps the 64-bit value from overflowing on a long run of digits. "5000000000"
    // passes 4294967296 at its last digit and ends as 2147483647, or as -2147483648 with a minus
    // sign.
    if (v > int64_t{1} << 32) break;  // far enough to clamp
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t CMyIniParser::Parse(const std::string& text) {
  std::istringstream in(text);
  std::string raw;
  Section* current = nullptr;
  bool ok = true;
  // Files a bad line under the section being read, or in the list before all sections while there
  // is none, so that Serialize can put it back there.
  auto keep = [&](const std::string& line) {
    ok = false;
    ++m_badLines;
    (current ? current->keptLines : m_keptBeforeSections).push_back(line);
  };
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string::npos) {
        keep(line);
        continue;
      }
      // For "[USER]" the bracket is at 5, so four characters from position 1 are the name. Text
      // after the bracket is dropped.
      const std::string name = Trim(line.substr(1, close - 1));
      auto [it, added] = m_sections.try_emplace(name);
      if (!added) ok = false;  // a repeated header: the keys after it join the first one
      // The pointer stays good while more sections are added, because std::map does not move its
      // elements.
      current = &it->second;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0 || !current) {
      keep(line);
      continue;
    }
    std::string key = Trim(line.substr(0, eq));
    // The first value of a repeated key wins; the later line is only kept as text.
    if (FindKey(*current, key.c_str())) {
      keep(line);
      continue;
    }
    // Only the first "=" splits the line, so "a=b=c" stores "b=c" under "a".
    current->keys.emplace_back(std::move(key), Trim(line.substr(eq + 1)));
  }
  return ok ? 1 : 0;
}

int32_t CMyIniParser::Load(const std::wstring& path) {
  // Writes back and empties whatever an earlier Load left, which must happen while m_path still
  // names that file.
  Close();
  m_path = path;
  const std::string utf8 = plat::WideToUtf8(path);
  std::ifstream in(utf8, std::ios::binary);
  int32_t parsed = 0;
  if (in) {
    std::ostringstream content;
    content << in.rdbuf();
    parsed = Parse(content.str());
  }
  if (m_readOnly) return parsed;
  // The file must exist and be writable for the write-back; a missing one is created empty.
  std::ofstream touch(utf8, std::ios::binary | std::ios::app);
  // Opening in append mode tests for write access without cutting off what the file already holds.
  m_writable = static_cast<bool>(touch);
  return m_writable ? 1 : 0;
}

CMyIniParser::Section* CMyIniParser::FindSection(const char* name) {
  auto it = m_sections.find(name ? name : "");
  return it == m_sections.end() ? nullptr : &it->second;
}

const CMyIniParser::Section* CMyIniParser::FindSection(const char* name) const {
  auto it = m_sections.find(name ? name : "");
  return it == m_sections.end() ? nullptr : &it->second;
}

std::pair<std::string, std::string>* CMyIniParser::FindKey(Section& s, const char* key) {
  for (auto& kv : s.keys) {
    if (SameKey(kv.first, key)) return &kv;
  }
  return nullptr;
}

const std::pair<std::string, std::string>* CMyIniParser::FindKey(const Section& s, const char* key) {
  for (const auto& kv : s.keys) {
    if (SameKey(kv.first, key)) return &kv;
  }
  return nullptr;
}

int32_t CMyIniParser::GetInt(const char* section, const char* key, int32_t defaultValue) const {
  if (!key) return defaultValue;
  const Section* s = FindSection(section);
  const auto* kv = s ? FindKey(*s, key) : nullptr;
  return kv ? LeadingInt(kv->second) : defaultValue;
}

bool CMyIniParser::GetString(const char* section, const char* key, const char* defaultValue,
                             std::string& value) const {
  value = defaultValue ? defaultValue : "";
  if (!key) return false;
  const Section* s = FindSection(section);
  const auto* kv = s ? FindKey(*s, key) : nullptr;
  if (!kv) return false;
  value = kv->second;
  return true;
}

int32_t CMyIniParser::SetString(const char* section, const char* key, const char* value) {
  if (!key || !value) return 0;
  // A line end in a value would write lines of its own into the file: refused. Surrounding white
  // space is dropped, as the file would drop it when read back.
  if (std::strpbrk(value, "\r\n")) return 0;
  const std::string kept = Trim(value);
  // Creates the section if needed. The refusals above come first, so a rejected value leaves no
  // empty section behind.
  Section& s = m_sections[section ? section : ""];
  if (auto* kv = FindKey(s, key)) {
    kv->second = kept;
  } else {
    s.keys.emplace_back(key, kept);
  }
  return 1;
}

int32_t CMyIniParser::SetInt(const char* section, const char* key, int32_t value) {
  return SetString(section, key, std::to_string(value).c_str());
}

std::string CMyIniParser::Serialize() const {
  std::string out;
  for (const auto& line : m_keptBeforeSections) out += line + "\r\n";
  for (const auto& [name, s] : m_sections) {
    // A section with neither keys nor kept lines leaves no header in the file.
    if (name.empty() || (s.keys.empty() && s.keptLines.empty())) continue;
    out += "[" + name + "]\r\n";
    for (const auto& [k, v] : s.keys) out += k + "=" + v + "\r\n";
    for (const auto& line : s.keptLines) out += line + "\r\n";
  }
  return out;
}

bool CMyIniParser::Flush() {
  // Having nothing to write counts as success. A file that held only comments gives no sections
  // and no kept lines, so it is left as it is.
  if (m_readOnly || !m_writable || m_path.empty() || (m_sections.empty() && m_keptBeforeSections.empty()))
    return true;
  return plat::WriteFileAtomically(m_path, Serialize());
}

bool CMyIniParser::Close() {
  // Must run before the clearing below, which also happens when the write failed. With the path
  // emptied, a second Close, such as the destructor's, writes nothing.
  const bool ok = Flush();
  m_sections.clear();
  m_keptBeforeSections.clear();
  m_badLines = 0;
  m_writable = false;
  m_path.clear();
  return ok;
}

}  // namespace MyApp
