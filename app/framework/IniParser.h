#pragma once
// Ini-style settings files: "[section]" lines, "key=value" lines, whole-line comments (";" or "#").
//
// Section names are compared exactly, keys without regard to the case of A-Z. A writable parser writes
// the whole file back when it is closed: sections in byte-wise name order, each key on its own line, CR LF
// line ends, no comments. The write goes to a temporary file in the same folder that then replaces the
// file, so a crash during the write leaves the old file whole.
//
// A line that does not parse (no "=", no "]", a key before any section, a key the section already has)
// is reported by Load but kept: it is written back as it stood, after the keys of the section it stood
// in, and the lines after it are read normally. A second header of a section already read continues
// that section.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace MyApp {

class CMyIniParser {
 public:
  explicit CMyIniParser(bool readOnly) : m_readOnly(readOnly) {}
  virtual ~CMyIniParser() { Close(); }
  CMyIniParser(const CMyIniParser&) = delete;
  CMyIniParser& operator=(const CMyIniParser&) = delete;

  // Read-only: 1 when the whole file parsed (0 for a missing file or a line that did not parse).
  // Writable: 1 when the file exists or could be created empty, so that it can be written back.
  int32_t Load(const std::wstring& path);
  // Parses text as a file's content; 1 when every line parsed.
  int32_t Parse(const std::string& text);

  int32_t GetInt(const char* section, const char* key, int32_t defaultValue) const;
  // True when the key exists (then `value` holds it); else `value` holds the default (or stays empty).
  bool GetString(const char* section, const char* key, const char* defaultValue, std::string& value) const;
  int32_t SetInt(const char* section, const char* key, int32_t value);
  // 0 (nothing stored) for a value with a line end, which would write lines of its own; white space
  // around a value is dropped, as reading the file back would.
  int32_t SetString(const char* section, const char* key, const char* value);

  // What Close writes back, for checks and tests.
  std::string Serialize() const;
  // Writable parser: writes the file back (when it could be opened and holds a section); then empties the
  // parser. False when writing back failed.
  bool Close();
  // Writes the file back as Close does, keeping what the parser holds; false when writing back failed.
  bool Flush();

  const std::wstring& Path() const { return m_path; }
  size_t BadLineCount() const { return m_badLines; }

 private:
  struct Section {
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::string> keptLines;  // lines that did not parse, written back as they stood
  };
  Section* FindSection(const char* name);
  const Section* FindSection(const char* name) const;
  static std::pair<std::string, std::string>* FindKey(Section& s, const char* key);
  static const std::pair<std::string, std::string>* FindKey(const Section& s, const char* key);

  const bool m_readOnly;
  bool m_writable = false;  // the file could be opened for writing at load time
  std::wstring m_path;
  std::map<std::string, Section> m_sections;
  std::vector<std::string> m_keptBeforeSections;
  size_t m_badLines = 0;
};

// The leading decimal number of a text (white space, an optional sign, digits), clamped to 32 bits;
// 0 when there are no digits.
int32_t LeadingInt(const std::string& text);

}  // namespace MyApp
