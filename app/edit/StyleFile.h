#pragma once
// Style files: the small ini reader and writer they use, and the reader and writer of a style's
// parameter block and header. A style file is outside input (a user's custom style, a style given to
// the command-line export): every count and level it holds is checked, and what the reader had to
// cap or leave out is reported as one message a finding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/edit/StyleParam.h"

namespace MyApp {

// Files larger than this are not style files; the reader refuses them whole.
constexpr uint64_t kMaxStyleFileBytes = 1u << 20;

class CMyIniParser2 {
 public:
  explicit CMyIniParser2(bool readOnly) : m_readOnly(readOnly) {}
  ~CMyIniParser2() { Close(); }
  CMyIniParser2(const CMyIniParser2&) = delete;
  CMyIniParser2& operator=(const CMyIniParser2&) = delete;

  // Parses the file. Read-only: the parse's result. Read-write: whether the file can be written
  // (a missing one is created), whatever the parse gave.
  bool Load(const std::string& path);
  int32_t GetInt(const char* section, const char* key, int32_t fallback) const;
  // The value's length (0 when missing); the buffer gets the default, then at most `length`
  // characters of the value.
  size_t GetString(const char* section, const char* key, const char* fallback, char* buffer,
                   size_t length) const;
  // The value, or null when the section or key is missing.
  const std::string* Find(const char* section, const char* key) const;
  int32_t SetString(const char* section, const char* key, const char* value);
  // Read-write: rewrites the file (sections without keys dropped); false when that write failed.
  // Then forgets everything.
  bool Close();

  // Where the parse stopped: the 1-based line number of the refused line, 0 when none was.
  int32_t BadLine() const { return m_badLine; }
  const std::string& BadLineReason() const { return m_badReason; }

  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
    std::unordered_map<std::string, size_t> keyIndex;  // key in lower case -> its place in keys
  };
  const std::vector<Section>& Sections() const { return m_sections; }

 private:
  bool Parse(const std::string& text);
  const Section* FindSection(const char* name) const;
  Section* AddSection(std::string name);
  static const std::string* FindKey(const Section& s, const std::string& key);
  static void AddKey(Section& s, std::string key, std::string value);

  bool m_readOnly;
  bool m_open = false;  // read-write and the file could be opened for writing
  std::string m_path;
  std::vector<Section> m_sections;
  std::unordered_map<std::string, size_t> m_sectionIndex;  // name in lower case -> its place
  int32_t m_badLine = 0;
  std::string m_badReason;
};

// The "CustomInfo" part of a style file.
struct StyleFileHeader {
  int32_t styleType = 1;  // 1 preset, 0 custom, 2 when the file names none
  int32_t actionId = 0;
  std::wstring customName;
  std::string resId;
};

constexpr int32_t kStyleTypeCustom = 0;
constexpr int32_t kStyleTypePreset = 1;
constexpr int32_t kStyleTypeUnknown = 2;
constexpr int32_t kFirstCustomActionId = 9001;
constexpr int32_t kMaxStyleColors = 4;
constexpr int32_t kMaxLevel = 100;

// What the reader found wrong, one message each ("Blush/ColorNum 9 is above 4: 4 colours read").
using StyleFileFindings = std::vector<std::string>;
// Unknown sections and keys named one finding each, up to this many; the rest are counted in one.
constexpr size_t kMaxUnknownNamed = 20;

// Reads the block and header; false (nothing changed) when the file is missing, too large or not
// in ini syntax (the finding says which line). Values out of range are capped, unknown sections and
// keys ignored; each is a finding.
bool ReadStyleFile(const std::string& path, tagStyleParam* block, StyleFileHeader* header,
                   StyleFileFindings* findings = nullptr);
// Writes the block and header into the file, keeping the keys it does not set.
bool WriteStyleFile(const std::string& path, const tagStyleParam& block, const StyleFileHeader& header);

}  // namespace MyApp
